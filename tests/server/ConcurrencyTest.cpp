// Many trainer transfers and trainee fetches at once, on one instance over SQLite and on two
// instances sharing one PostgreSQL: every trainee sees every command once and in id order.
#include "ClassroomServer.h"

#include <atomic>
#include <map>
#include <set>
#include <thread>

using namespace kxtest;
namespace cl = kx::classroom;

namespace {

// Both trainers of a pair send the same batch ids and the service keeps each batch once, so
// Expected counts pairs, not trainers: 2 * 15 * 5 = 150 commands per trainee.
constexpr int TrainerPairs = 2; // the two trainers of a pair send the very same batches
constexpr int BatchesPerTrainer = 15;
constexpr int CommandsPerBatch = 5;
constexpr int Trainees = 6;
constexpr int Expected = TrainerPairs * BatchesPerTrainer * CommandsPerBatch;

// What one trainee read: ids in arrival order, the intparam of each row, and the last problem
// noticed. Only reader thread R writes Seen[R], and the checks read it after that thread has
// joined.
struct TSeen {
    std::vector<long long> Ids;
    std::vector<int> Values;
    std::string Error;
};

// Runs the workload; trainers and trainees are spread over AServers in turn.
void RunWorkload(const std::vector<TClassroomServer*>& AServers, const std::string& AKey) {
    TClient Admin = AServers[0]->Client();
    // The admin command prints the new session's id. The trainer key must start that session
    // before any transfer or fetch is accepted.
    const std::string Session = AServers[0]->Admin({"session", "add", "--admin", "anna"});
    ASSERT_EQ(Admin.Post(cl::rsStartSession, {{"class_session_id", Session}, {"admin_id", AKey}}).Result(),
              cl::wrOk);

    std::atomic<int> TrainerFailures{0};
    std::atomic<bool> TrainersDone{false};
    std::vector<std::thread> Threads;
    // Trainer T belongs to pair T / 2 and talks to server T % size. With two instances, trainers 0
    // and 1 (pair 0) reach different services with the same batches.
    for (int T = 0; T < TrainerPairs * 2; ++T)
        Threads.emplace_back([&, T] {
            TClient C = AServers[T % AServers.size()]->Client();
            const int Pair = T / 2;
            for (int B = 0; B < BatchesPerTrainer; ++B) {
                TJson Items = TJson::array();
                // Each intparam packs pair, batch and position as (Pair * 1000 + B) * 100 + I. For
                // example, pair 1, batch 14, item 3 gives 101403: V / 100 = 1014 names the batch
                // and V % 100 = 3 its place.
                for (int I = 0; I < CommandsPerBatch; ++I)
                    Items.push_back({{"command", "300"},
                                     {"commandtype", "2"},
                                     {"intparam", std::to_string((Pair * 1000 + B) * 100 + I)}});
                // The batch_id "pair<P>-<B>" does not depend on which trainer of the pair sends
                // it, so the second copy of every batch must not add rows.
                const TJson Body = {{"class_session_id", Session},
                                    {"admin_id", AKey},
                                    {"batch_id", "pair" + std::to_string(Pair) + "-" + std::to_string(B)},
                                    {"commands", Items}};
                // A failure is counted in an atomic instead of being asserted, because it happens
                // on a worker thread; it is checked after the join.
                if (C.Post(cl::rsSetCommands, Body).Result() != cl::wrOk) ++TrainerFailures;
            }
        });
    std::vector<TSeen> Seen(Trainees);
    std::vector<std::thread> Readers;
    for (int R = 0; R < Trainees; ++R)
        Readers.emplace_back([&, R] {
            // Readers are offset by one from the trainers. With two instances, trainee 0 reads
            // from the second service while trainer 0 writes to the first.
            TClient C = AServers[(R + 1) % AServers.size()]->Client();
            // Last is the highest id read so far. Each request asks only for rows after it,
            // starting from 0, which means everything.
            long long Last = 0;
            // The loop ends once all 150 commands have arrived or after 90 seconds. A short count
            // then shows up in the multiset comparison below.
            const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(90);
            while (static_cast<int>(Seen[R].Ids.size()) < Expected &&
                   std::chrono::steady_clock::now() < End) {
                const auto A =
                    C.Post(cl::rsGetCommands, {{"class_session_id", Session}, {"commands_id", Last}});
                if (A.Result() == cl::wrOk)
                    for (const auto& Row : A.Body["commands"]) {
                        const long long Id = Row["COMMANDS_ID"];
                        // An id that does not rise is recorded but reading goes on, so the rest of
                        // the stream still reaches the checks.
                        if (Id <= Last)
                            Seen[R].Error = "id " + std::to_string(Id) + " after " + std::to_string(Last);
                        Last = Id;
                        Seen[R].Ids.push_back(Id);
                        Seen[R].Values.push_back(Row["intparam"]);
                    }
                else if (A.Result() != cl::wrNoCommands)
                    Seen[R].Error = "answer " + A.Body.dump();
                else if (TrainersDone)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    // Trainers are joined before TrainersDone is set. Until then readers poll again at once after
    // an empty answer; afterwards they pause 20 ms between empty polls.
    for (auto& T : Threads)
        T.join();
    TrainersDone = true;
    for (auto& T : Readers)
        T.join();
    EXPECT_EQ(TrainerFailures, 0);

    // Want holds each of the 150 values exactly once, so a batch stored twice would show up as a
    // duplicate.
    std::multiset<int> Want;
    for (int Pair = 0; Pair < TrainerPairs; ++Pair)
        for (int B = 0; B < BatchesPerTrainer; ++B)
            for (int I = 0; I < CommandsPerBatch; ++I)
                Want.insert((Pair * 1000 + B) * 100 + I);
    for (int R = 0; R < Trainees; ++R) {
        EXPECT_EQ(Seen[R].Error, "") << "trainee " << R;
        EXPECT_EQ(std::multiset<int>(Seen[R].Values.begin(), Seen[R].Values.end()), Want) << "trainee " << R;
        // Ids without gaps: every id taken was committed, in the order taken.
        for (std::size_t I = 0; I < Seen[R].Ids.size(); ++I)
            ASSERT_EQ(Seen[R].Ids[I], static_cast<long long>(I + 1)) << "trainee " << R;
        // Within a batch the commands keep their order.
        std::map<int, int> LastInBatch;
        // The map holds the last position seen per batch. try_emplace records a batch's first
        // value, and every later value must be one higher: 101402 must follow 101401.
        for (int V : Seen[R].Values) {
            auto [It, New] = LastInBatch.try_emplace(V / 100, V % 100);
            if (!New) {
                EXPECT_EQ(V % 100, It->second + 1);
                It->second = V % 100;
            }
        }
    }
}

TEST(ClassroomConcurrency, TraineesSeeEveryCommandOnceInOrderOnSqlite) {
    TClassroomServer Server;
    const std::string Key = Server.Admin({"admin", "add", "anna"});
    Server.Start();
    RunWorkload({&Server}, Key);
}

// Two services on one cluster; trainers and trainees are spread so that each side both writes and
// reads through both instances.
TEST(ClassroomConcurrency, TwoInstancesOnOnePostgresAgree) {
    TPostgresCluster Cluster;
    if (!Cluster.Running()) GTEST_SKIP() << Cluster.Why();
    TClassroomServer A(Cluster.ConnectString()), B(Cluster.ConnectString());
    // Both start at once: the schema is made once, under the lock.
    A.Launch();
    B.Launch();
    A.WaitUp();
    B.WaitUp();
    const std::string Key = A.Admin({"admin", "add", "anna"});
    RunWorkload({&A, &B}, Key);
    // A session made through one instance is known to the other.
    const std::string Session = B.Admin({"session", "add", "--admin", "anna"});
    TClient C = A.Client();
    EXPECT_EQ(C.Post(cl::rsGetState, {{"class_session_id", Session}}).Result(), cl::wrOk);
}

} // namespace
