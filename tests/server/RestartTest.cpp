// The service killed with SIGKILL in the middle of transfers and started again: nothing that was
// answered as stored is lost, nothing is stored twice, and the SQLite file stays sound.
#include "ClassroomServer.h"
#include "Database.h"

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

using namespace kxtest;
namespace cl = kx::classroom;

TEST(ClassroomRestart, KilledServiceLosesNoCommittedCommand) {
    // A connection cut by the kill must not end the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    TClassroomServer Server;
    const std::string Key = Server.Admin({"admin", "add", "anna"});
    const std::string Session = Server.Admin({"session", "add", "--admin", "anna"});
    Server.Start();
    {
        TClient C = Server.Client();
        ASSERT_EQ(C.Post(cl::rsStartSession, {{"class_session_id", Session}, {"admin_id", Key}}).Result(),
                  cl::wrOk);
    }
    // The trainer sends large transfers without pause; a transfer without an answer is sent again
    // with the same batch id until it is answered, as a careful client does.
    std::atomic<bool> Stop{false};
    std::atomic<int> Acknowledged{0};
    std::mutex Lock;
    std::set<int> Stored;
    std::thread Trainer([&] {
        const std::string Macro(1000, 'm');
        for (int B = 0; !Stop; ++B) {
            TJson Items = TJson::array();
            for (int I = 0; I < 200; ++I)
                Items.push_back({{"command", "400"},
                                 {"commandtype", "6"},
                                 {"macroparam", Macro + std::to_string(B * 1000 + I)}});
            const TJson Body = {{"class_session_id", Session},
                                {"admin_id", Key},
                                {"batch_id", "b" + std::to_string(B)},
                                {"commands", Items}};
            for (;;) {
                TClient C = Server.Client();
                const auto R = C.Post(cl::rsSetCommands, Body);
                if (R.Result() == cl::wrOk) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            std::lock_guard Guard(Lock);
            for (int I = 0; I < 200; ++I)
                Stored.insert(B * 1000 + I);
            ++Acknowledged;
        }
    });
    for (int Kill = 0; Kill < 3; ++Kill) {
        const int Before = Acknowledged;
        ASSERT_TRUE(WaitFor([&] { return Acknowledged >= Before + 2; }, std::chrono::seconds(60)));
        std::this_thread::sleep_for(std::chrono::milliseconds(30 * Kill));
        Server.Kill();
        Server.Start();
    }
    const int Before = Acknowledged;
    ASSERT_TRUE(WaitFor([&] { return Acknowledged >= Before + 1; }, std::chrono::seconds(60)));
    Stop = true;
    Trainer.join();

    std::multiset<int> Seen;
    TClient C = Server.Client();
    long long Last = 0;
    for (;;) {
        const auto R = C.Post(cl::rsGetCommands, {{"class_session_id", Session}, {"commands_id", Last}});
        if (R.Result() != cl::wrOk) {
            EXPECT_EQ(R.Result(), cl::wrNoCommands);
            break;
        }
        for (const auto& Row : R.Body["commands"]) {
            EXPECT_EQ(Row["COMMANDS_ID"].get<long long>(), Last + 1);
            Last = Row["COMMANDS_ID"];
            Seen.insert(std::stoi(Row["macroparam"].get<std::string>().substr(1000)));
        }
    }
    EXPECT_EQ(Seen, std::multiset<int>(Stored.begin(), Stored.end()));
    C.Raw().stop(); // a kept-alive connection would hold the shutdown
    Server.Stop();

    kx::classroomd::TDatabase Db(Server.Database(), 1);
    soci::session Sql(Db.Pool());
    std::string Check;
    Sql << "PRAGMA integrity_check", soci::into(Check);
    EXPECT_EQ(Check, "ok");
}
