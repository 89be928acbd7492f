// Every resource against the running service over TLS: one table of requests and expected
// results per resource, the hostile cases among them.
#include "Administration.h"
#include "ClassroomServer.h"
#include "Database.h"

#include <functional>
#include <regex>

using namespace kxtest;
namespace cl = kx::classroom;
namespace kc = kx::classroomd;

namespace {

// One table row: a name for failure messages, the request body, the expected protocol result, and
// the expected HTTP status, which is 200 unless a case says otherwise.
struct TCase {
    std::string Name;
    TJson Body;
    int Result;
    int Status = 200;
};

// All tests share one running service and one direct database handle for the whole suite. Each
// test makes its own sessions through NewSession, so ids and rows from other tests do not reach
// its checks.
class ClassroomContract : public ::testing::Test {
protected:
    static inline std::unique_ptr<TClassroomServer> Server;
    static inline std::unique_ptr<kc::TDatabase> Db;
    static inline std::string Key, OtherKey;

    static void SetUpTestSuite() {
        // The empty database argument selects the SQLite file in the service's folder. The extra
        // line goes into [server] and raises failed_lookups_per_minute to a million, because these
        // tables send many unknown ids and wrong keys in a row.
        Server = std::make_unique<TClassroomServer>("", "failed_lookups_per_minute = 1000000\n");
        // Admin prints the new key with trailing newlines stripped. Anna's key is the right one
        // for her sessions, and Bert's serves as a real key of the wrong admin.
        Key = Server->Admin({"admin", "add", "anna"});
        OtherKey = Server->Admin({"admin", "add", "bert"});
        Server->Start();
        // The handle is opened on the same database the service uses, so sessions made and times
        // aged through it are seen by the service.
        Db = std::make_unique<kc::TDatabase>(Server->Database(), 1);
    }
    static void TearDownTestSuite() {
        // Teardown runs in reverse order of creation: the database handle closes before the
        // service process is stopped.
        Db.reset();
        Server.reset();
    }

    // Each test object gets its own kept-alive connection.
    TClient C = Server->Client();

    // Writes the session straight into the database, not through the service, and answers its id.
    // The default belongs to anna with no validity dates and no duration.
    std::string NewSession(kc::TNewSession A = {"anna", {}, {}, {}}) { return kc::AddSession(*Db, A); }
    // A started session; answers its access id.
    std::string Started(const std::string& ASession) {
        const auto R = C.Post(cl::rsStartSession, {{"class_session_id", ASession}, {"admin_id", Key}});
        EXPECT_EQ(R.Result(), cl::wrOk);
        // value() gives an empty text instead of throwing when the start was refused; the EXPECT
        // above reports it.
        return R.Body.value("access_id", "");
    }
    // Moves a time column of a session's row (or of a trainee) back by ASeconds.
    void Age(const std::string& ATable, const std::string& AColumn, const std::string& AWhere,
             long long ASeconds) {
        soci::session Sql(Db->Pool());
        // The time columns are in microseconds, so 61 seconds becomes 61000000 subtracted, making
        // the stored moment look that much older. Table, column and condition are pasted into the
        // SQL text; only the amount is bound.
        const long long Us = ASeconds * 1000000;
        Sql << "UPDATE " + ATable + " SET " + AColumn + " = " + AColumn + " - :us WHERE " + AWhere,
            soci::use(Us);
    }
    void ExpectCases(std::string_view AResource, const std::vector<TCase>& ACases) {
        for (const auto& Case : ACases) {
            // Cases run in table order on one connection, so a later case may rely on an earlier
            // one, such as "stopped already" after "right".
            const auto R = C.Post(AResource, Case.Body);
            EXPECT_EQ(R.Status, Case.Status) << AResource << ": " << Case.Name;
            EXPECT_EQ(R.Result(), Case.Result)
                << AResource << ": " << Case.Name << " answered " << R.Body.dump();
        }
    }
    TJson Commands(const std::string& ASession, long long AAfter) {
        const auto R = C.Post(cl::rsGetCommands,
                              {{"class_session_id", ASession}, {"commands_id", std::to_string(AAfter)}});
        // A refused answer has no "commands" field, so callers get an empty array and can compare
        // sizes without a check.
        return R.Body.value("commands", TJson::array());
    }
};

TEST_F(ClassroomContract, SessionStateAnswersActiveAsText) {
    const std::string S = NewSession();
    ExpectCases(cl::rsGetState,
                {
                    {"known, not started", {{"class_session_id", S}}, cl::wrOk},
                    {"unknown session", {{"class_session_id", "nosuchsession0000000"}}, cl::wrNoSession},
                    {"missing id", TJson::object(), cl::wrSessionIdWrong},
                    {"id of the wrong type", {{"class_session_id", TJson::array()}}, cl::wrSessionIdWrong},
                    {"empty id", {{"class_session_id", ""}}, cl::wrSessionIdWrong},
                    {"overlong id", {{"class_session_id", std::string(65, 'a')}}, cl::wrSessionIdWrong},
                    {"id as a number", {{"class_session_id", 12345}}, cl::wrNoSession},
                });
    // Exactly the answer a simple client expects.
    auto Res = C.Raw().Post("/api/class_sessions/get_state.php", "{\"class_session_id\":\"" + S + "\"}",
                            "application/json");
    ASSERT_TRUE(Res);
    // The whole body is compared as text: result as a number, active as the string "0".
    EXPECT_EQ(Res->body, "{\"result\":0,\"active\":\"0\"}");
    Started(S);
    EXPECT_EQ(C.Post(cl::rsGetState, {{"class_session_id", S}}).Body["active"], "1");
}

TEST_F(ClassroomContract, NotJsonAndWrongShapesAreMalformed) {
    // None of these bodies is an object with a text id: not JSON, empty, an array, a string, a
    // truncated object, a stray closing brace, and null. Each is expected to get HTTP 200 with
    // wrSessionIdWrong, not a transport error.
    for (const char* Body :
         {"not json", "", "[1,2]", "\"text\"", "{\"class_session_id\":", "{\"a\":1}}", "null"}) {
        const auto R = C.PostRaw("/api/class_sessions/get_state.php", Body);
        EXPECT_EQ(R.Status, 200) << Body;
        EXPECT_EQ(R.Result(), cl::wrSessionIdWrong) << Body;
    }
    // Unknown resources and other prefixes are not found, in the protocol's form.
    for (const char* Path : {"/api/nothing.php", "/other/class_sessions/get_state.php", "/api/"}) {
        const auto R = C.PostRaw(Path, "{}");
        // Paths outside the known resources get HTTP 404 with a JSON body whose result is wrNotOk.
        EXPECT_EQ(R.Status, 404) << Path;
        EXPECT_EQ(R.Result(), cl::wrNotOk) << Path;
    }
}

TEST_F(ClassroomContract, StartTakesTheSessionOnceAndOnlyForItsAdmin) {
    const std::string S = NewSession();
    // Over's validity lies wholly in the past and Future's begins far ahead. Ended is closed
    // through the administration call, not through the service.
    const std::string Over = NewSession({"anna", "2000-01-01", "2000-12-31", {}});
    const std::string Future = NewSession({"anna", "2999-01-01", {}, {}});
    const std::string Ended = NewSession();
    ASSERT_TRUE(kc::EndSession(*Db, Ended));
    // The changed-digit case keeps the first 31 characters of Key and sets the 32nd to '1' if it
    // was '0', else '0', so the key differs from the real one only at its end.
    ExpectCases(
        cl::rsStartSession,
        {
            {"unknown session", {{"class_session_id", "x"}, {"admin_id", Key}}, cl::wrNoSession},
            {"another admin's key", {{"class_session_id", S}, {"admin_id", OtherKey}}, cl::wrAdminIdWrong},
            {"key with the last digit changed",
             {{"class_session_id", S}, {"admin_id", Key.substr(0, 31) + (Key[31] == '0' ? "1" : "0")}},
             cl::wrAdminIdWrong},
            {"no key", {{"class_session_id", S}}, cl::wrAdminIdWrong},
            {"key as a number", {{"class_session_id", S}, {"admin_id", 0}}, cl::wrAdminIdWrong},
            {"validity over", {{"class_session_id", Over}, {"admin_id", Key}}, cl::wrSessionUsedUp},
            {"validity not begun", {{"class_session_id", Future}, {"admin_id", Key}}, cl::wrSessionUsedUp},
            {"ended by the administration",
             {{"class_session_id", Ended}, {"admin_id", Key}},
             cl::wrSessionUsedUp},
        });
    const auto First = C.Post(cl::rsStartSession, {{"class_session_id", S}, {"admin_id", Key}});
    ASSERT_EQ(First.Result(), cl::wrOk);
    const std::string Access = First.Body["access_id"];
    // The access id is 32 lowercase hexadecimal characters.
    EXPECT_TRUE(std::regex_match(Access, std::regex("[0-9a-f]{32}"))) << Access;
    // A second trainer while the first is heard: refused, and the access id is not given away.
    const auto Second = C.Post(cl::rsStartSession, {{"class_session_id", S}, {"admin_id", Key}});
    EXPECT_EQ(Second.Result(), cl::wrSessionAlreadyActive);
    EXPECT_FALSE(Second.Body.contains("access_id"));
    // Silent for more than a minute: a new start takes over, the old access id is void.
    Age("class_sessions", "trainer_seen_us", "id = '" + S + "'", 61);
    const auto Third = C.Post(cl::rsStartSession, {{"class_session_id", S}, {"admin_id", Key}});
    ASSERT_EQ(Third.Result(), cl::wrOk);
    // The takeover hands out a new access id, and the old one is then refused with wrNoAccess.
    EXPECT_NE(Third.Body["access_id"], Access);
    EXPECT_EQ(C.Post(cl::rsUpdateSession, {{"class_session_id", S}, {"admin_id", Key}, {"access_id", Access}})
                  .Result(),
              cl::wrNoAccess);
}

TEST_F(ClassroomContract, UpdateAndStopNeedTheAccessId) {
    // A duration of 90 minutes; the remaining time below is reported as hh:mm:ss.
    const std::string S = NewSession({"anna", {}, {}, 90});
    const std::string Idle = NewSession();
    const std::string Access = Started(S);
    ExpectCases(cl::rsUpdateSession,
                {
                    {"wrong access id",
                     {{"class_session_id", S}, {"admin_id", Key}, {"access_id", "0"}},
                     cl::wrNoAccess},
                    {"no access id", {{"class_session_id", S}, {"admin_id", Key}}, cl::wrNoAccess},
                    {"wrong admin",
                     {{"class_session_id", S}, {"admin_id", OtherKey}, {"access_id", Access}},
                     cl::wrAdminIdWrong},
                    {"not started",
                     {{"class_session_id", Idle}, {"admin_id", Key}, {"access_id", Access}},
                     cl::wrSessionNotActive},
                    {"unknown session",
                     {{"class_session_id", "y"}, {"admin_id", Key}, {"access_id", Access}},
                     cl::wrNoSession},
                });
    const auto R =
        C.Post(cl::rsUpdateSession, {{"class_session_id", S}, {"admin_id", Key}, {"access_id", Access}});
    ASSERT_EQ(R.Result(), cl::wrOk);
    const std::string Left = R.Body["remaining_time"];
    // The clock may have moved between start and update, so both 01:30:00 and anything in 01:29:00
    // to 01:29:59 are accepted.
    EXPECT_TRUE(std::regex_match(Left, std::regex("01:(29:[0-5][0-9]|30:00)"))) << Left;

    // Order matters here: the wrong-key cases run while the session is still active, then "right"
    // stops it, and the repeat finds it inactive.
    ExpectCases(cl::rsStopSession,
                {
                    {"wrong access id",
                     {{"class_session_id", S}, {"admin_id", Key}, {"access_id", "abc"}},
                     cl::wrNoAccess},
                    {"wrong admin",
                     {{"class_session_id", S}, {"admin_id", "abc"}, {"access_id", Access}},
                     cl::wrAdminIdWrong},
                    {"right", {{"class_session_id", S}, {"admin_id", Key}, {"access_id", Access}}, cl::wrOk},
                    {"stopped already",
                     {{"class_session_id", S}, {"admin_id", Key}, {"access_id", Access}},
                     cl::wrSessionNotActive},
                });
    EXPECT_EQ(C.Post(cl::rsGetState, {{"class_session_id", S}}).Body["active"], "0");
}

TEST_F(ClassroomContract, DurationUsedUpEndsTheSession) {
    const std::string S = NewSession({"anna", {}, {}, 10});
    const std::string Access = Started(S);
    // The duration is 10 minutes, so first_access moves back 601 seconds, one second past the end.
    Age("class_sessions", "first_access_us", "id = '" + S + "'", 10 * 60 + 1);
    const TJson Body = {{"class_session_id", S}, {"admin_id", Key}, {"access_id", Access}};
    // The update reports the session as used up, after which its state reads inactive and a new
    // start is refused.
    EXPECT_EQ(C.Post(cl::rsUpdateSession, Body).Result(), cl::wrSessionUsedUp);
    EXPECT_EQ(C.Post(cl::rsGetState, {{"class_session_id", S}}).Body["active"], "0");
    EXPECT_EQ(C.Post(cl::rsStartSession, {{"class_session_id", S}, {"admin_id", Key}}).Result(),
              cl::wrSessionUsedUp);
}

TEST_F(ClassroomContract, TransfersAreCheckedWholeBeforeAnythingIsStored) {
    const std::string S = NewSession();
    const std::string Idle = NewSession();
    Started(S);
    // An empty ASession stands for S, the started session; Idle and made-up ids are passed when a
    // case needs them.
    const auto Transfer = [&](TJson ACommands, std::string ASession = {}) {
        return TJson{{"class_session_id", ASession.empty() ? S : ASession},
                     {"admin_id", Key},
                     {"commands", ACommands}};
    };
    const TJson Good = {{"command", "101"}, {"commandtype", "1"}};
    TJson TooMany = TJson::array();
    // 501 copies of a valid command, one more than this case accepts; the answer must come with
    // HTTP 400.
    for (int I = 0; I < 501; ++I)
        TooMany.push_back(Good);
    // Besides the size limits (501 commands, macro over 64 KiB), which get 400, every refusal
    // keeps status 200. An empty command list is accepted.
    ExpectCases(
        cl::rsSetCommands,
        {
            {"not started", Transfer({Good}, Idle), cl::wrSessionNotActive},
            {"unknown session", Transfer({Good}, "zz"), cl::wrNoSession},
            {"wrong admin",
             {{"class_session_id", S}, {"admin_id", OtherKey}, {"commands", {Good}}},
             cl::wrAdminIdWrong},
            {"no commands", {{"class_session_id", S}, {"admin_id", Key}}, cl::wrParametersWrong},
            {"commands not an array", Transfer("abc"), cl::wrParametersWrong},
            {"501 commands", Transfer(TooMany), cl::wrParametersWrong, 400},
            {"element not an object", Transfer({Good, 5}), cl::wrCommandWrong},
            {"command below the catalogue", Transfer({{{"command", "99"}, {"commandtype", "1"}}}),
             cl::wrCommandWrong},
            {"command not a number", Transfer({{{"command", "abc"}, {"commandtype", "1"}}}),
             cl::wrCommandWrong},
            {"command with SQL", Transfer({{{"command", "1; DROP TABLE commands"}, {"commandtype", "1"}}}),
             cl::wrCommandWrong},
            {"type 0", Transfer({{{"command", "101"}, {"commandtype", "0"}}}), cl::wrCommandTypeWrong},
            {"type 7", Transfer({{{"command", "101"}, {"commandtype", 7}}}), cl::wrCommandTypeWrong},
            {"type missing", Transfer({{{"command", "101"}}}), cl::wrCommandTypeWrong},
            {"integer with a fraction",
             Transfer({{{"command", "101"}, {"commandtype", "2"}, {"intparam", "1.5"}}}),
             cl::wrParametersWrong},
            {"integer missing", Transfer({{{"command", "101"}, {"commandtype", "2"}}}),
             cl::wrParametersWrong},
            {"float not a number",
             Transfer({{{"command", "101"}, {"commandtype", "3"}, {"floatparam", "1.2.3"}}}),
             cl::wrParametersWrong},
            {"Boolean as text", Transfer({{{"command", "101"}, {"commandtype", "4"}, {"boolparam", "yes"}}}),
             cl::wrParametersWrong},
            {"array text over 50",
             Transfer({{{"command", "101"}, {"commandtype", "5"}, {"arrayparam", std::string(51, '1')}}}),
             cl::wrParametersWrong},
            {"macro text over 64 KiB",
             Transfer({{{"command", "101"},
                        {"commandtype", "6"},
                        {"macroparam", std::string(64 * 1024 + 1, 'm')}}}),
             cl::wrParametersWrong, 400},
            {"a good one after a bad one", Transfer({Good, {{"command", "101"}, {"commandtype", "9"}}}),
             cl::wrCommandTypeWrong},
            {"empty transfer", Transfer(TJson::array()), cl::wrOk},
        });
    // None of the refused transfers left a row behind.
    EXPECT_EQ(C.Post(cl::rsGetCommands, {{"class_session_id", S}, {"commands_id", "0"}}).Result(),
              cl::wrNoCommands);
}

TEST_F(ClassroomContract, CommandsComeBackInOrderWithTheirPayloads) {
    const std::string S = NewSession();
    Started(S);
    // The macro text holds a newline, braces, both kinds of quote and a two-byte UTF-8 sequence,
    // and must come back byte for byte.
    const std::string Macro = "begin\n  Reset; { \"quoted\" } 'x'\nend. \xc3\xa9";
    // Command, type and parameters are sent sometimes as text and sometimes as JSON numbers.
    // "72,5" uses a comma as the decimal separator and must come back as 72.5.
    const TJson Items = {
        {{"command", "100"}, {"commandtype", "1"}},
        {{"command", 250}, {"commandtype", 2}, {"intparam", "-42"}},
        {{"command", "251"}, {"commandtype", "3"}, {"floatparam", "72,5"}},
        {{"command", "252"}, {"commandtype", "3"}, {"floatparam", "1.25"}},
        {{"command", "253"}, {"commandtype", "3"}, {"floatparam", 3.5}},
        {{"command", "254"}, {"commandtype", "4"}, {"boolparam", "1"}},
        {{"command", "255"}, {"commandtype", "5"}, {"arrayparam", "1;2;3"}},
        {{"command", "256"}, {"commandtype", "6"}, {"macroparam", Macro}},
        {{"command", "888"}, {"commandtype", "1"}},
    };
    ASSERT_EQ(
        C.Post(cl::rsSetCommands, {{"class_session_id", S}, {"admin_id", Key}, {"commands", Items}}).Result(),
        cl::wrOk);
    // Ids in a fresh session start at 1 and rise by one per stored command, in the order of the
    // transfer.
    const TJson Rows = Commands(S, 0);
    ASSERT_EQ(Rows.size(), 9u);
    for (std::size_t I = 0; I < Rows.size(); ++I)
        EXPECT_EQ(Rows[I]["COMMANDS_ID"], static_cast<long long>(I + 1));
    // Fields sent as text come back as JSON numbers.
    EXPECT_EQ(Rows[0]["command"], 100);
    EXPECT_EQ(Rows[1]["intparam"], -42);
    EXPECT_DOUBLE_EQ(Rows[2]["floatparam"].get<double>(), 72.5);
    EXPECT_DOUBLE_EQ(Rows[3]["floatparam"].get<double>(), 1.25);
    EXPECT_DOUBLE_EQ(Rows[4]["floatparam"].get<double>(), 3.5);
    EXPECT_EQ(Rows[5]["boolparam"], 1);
    EXPECT_EQ(Rows[6]["arrayparam"], "1;2;3");
    EXPECT_EQ(Rows[7]["macroparam"], Macro);
    EXPECT_EQ(Rows[7]["commandtype"], 6);
    // Only what comes after the last id read.
    const TJson Later = Commands(S, 7);
    ASSERT_EQ(Later.size(), 2u);
    EXPECT_EQ(Later[0]["COMMANDS_ID"], 8);

    // "-1" as the last id is accepted like 0 and returns every row, while a non-number or a
    // missing id is refused.
    ExpectCases(
        cl::rsGetCommands,
        {
            {"nothing new", {{"class_session_id", S}, {"commands_id", "9"}}, cl::wrNoCommands},
            {"no last id", {{"class_session_id", S}}, cl::wrCommandsIdWrong},
            {"last id not a number", {{"class_session_id", S}, {"commands_id", "x"}}, cl::wrCommandsIdWrong},
            {"last id -1: everything", {{"class_session_id", S}, {"commands_id", "-1"}}, cl::wrOk},
            {"unknown session", {{"class_session_id", "q"}, {"commands_id", "0"}}, cl::wrNoSession},
            {"not started",
             {{"class_session_id", NewSession()}, {"commands_id", "0"}},
             cl::wrSessionNotActive},
        });
}

TEST_F(ClassroomContract, NewestResetAndDeletionKeepIdsRising) {
    const std::string S = NewSession();
    Started(S);
    const auto Send = [&](std::vector<int> ACommands) {
        TJson Items = TJson::array();
        for (int Cmd : ACommands)
            Items.push_back({{"command", std::to_string(Cmd)}, {"commandtype", "1"}});
        ASSERT_EQ(C.Post(cl::rsSetCommands, {{"class_session_id", S}, {"admin_id", Key}, {"commands", Items}})
                      .Result(),
                  cl::wrOk);
    };
    ExpectCases(
        cl::rsGetCommandId,
        {
            {"no command", {{"class_session_id", S}}, cl::wrCommandWrong},
            {"command not a number", {{"class_session_id", S}, {"command", "reset"}}, cl::wrCommandWrong},
            {"unknown session", {{"class_session_id", "r"}, {"command", "100"}}, cl::wrNoSession},
        });
    // Before any command is stored, the newest id of command 100 is 0.
    EXPECT_EQ(C.Post(cl::rsGetCommandId, {{"class_session_id", S}, {"command", "100"}}).Body["commands_id"],
              0);
    // Command 100 is stored at ids 1 and 3, so the newest occurrence is id 3.
    Send({100, 200, 100, 300, 301, 302});
    const auto R = C.Post(cl::rsGetCommandId, {{"class_session_id", S}, {"command", "100"}});
    ASSERT_EQ(R.Result(), cl::wrOk);
    EXPECT_EQ(R.Body["commands_id"], 3);
    // A trainee joining now starts at the newest Reset: it and the three after it.
    EXPECT_EQ(Commands(S, 3 - 1).size(), 4u);

    ExpectCases(cl::rsDeleteCommands,
                {
                    {"wrong admin", {{"class_session_id", S}, {"admin_id", OtherKey}}, cl::wrAdminIdWrong},
                    {"unknown session", {{"class_session_id", "d"}, {"admin_id", Key}}, cl::wrNoSession},
                    {"right", {{"class_session_id", S}, {"admin_id", Key}}, cl::wrOk},
                });
    // After the deletion not even "-1" returns anything.
    EXPECT_TRUE(Commands(S, -1).empty());
    Send({400});
    // The next command gets id 7, not 1: ids keep rising across the deletion, so a trainee that
    // last read id 6 still receives it.
    const TJson After = Commands(S, 6);
    ASSERT_EQ(After.size(), 1u);
    EXPECT_EQ(After[0]["COMMANDS_ID"], 7);
}

// A trainee that did not look while its trainer gave the last commands and ended the session
// still gets them; then it hears the session is over. Stopped and used-up sessions alike.
TEST_F(ClassroomContract, AnEndedSessionStillHandsOverWhatWasStoredBeforeTheEnd) {
    // A name for messages and a way to end a session, given its id and access id.
    struct TEnd {
        std::string Name;
        std::function<void(const std::string&, const std::string&)> End;
    };
    // One end goes through the stop resource. The other ages first_access past the 10-minute
    // duration without any call to the service.
    const std::vector<TEnd> Ends = {
        {"stopped",
         [&](const std::string& S, const std::string& Access) {
             ASSERT_EQ(C.Post(cl::rsStopSession,
                              {{"class_session_id", S}, {"admin_id", Key}, {"access_id", Access}})
                           .Result(),
                       cl::wrOk);
         }},
        {"used up", [&](const std::string& S, const std::string&) {
             Age("class_sessions", "first_access_us", "id = '" + S + "'", 10 * 60 + 1);
         }}};
    for (const auto& E : Ends) {
        const std::string S = NewSession({"anna", {}, {}, 10});
        const std::string Access = Started(S);
        TJson Items = TJson::array();
        // Four commands stored as ids 1 to 4, carrying intparam 60 to 63.
        for (int I = 0; I < 4; ++I)
            Items.push_back({{"command", "200"}, {"commandtype", "2"}, {"intparam", std::to_string(60 + I)}});
        ASSERT_EQ(C.Post(cl::rsSetCommands, {{"class_session_id", S}, {"admin_id", Key}, {"commands", Items}})
                      .Result(),
                  cl::wrOk);
        // While the session runs every command is there to read.
        ASSERT_EQ(Commands(S, 0).size(), 4u);
        E.End(S, Access);
        EXPECT_EQ(C.Post(cl::rsGetState, {{"class_session_id", S}}).Body["active"], "0") << E.Name;
        // After the end, reading after id 1 still yields ids 2 to 4, the last with intparam 63.
        const auto Rest = C.Post(cl::rsGetCommands, {{"class_session_id", S}, {"commands_id", "1"}});
        EXPECT_EQ(Rest.Result(), cl::wrOk) << E.Name;
        const TJson Rows = Rest.Body.value("commands", TJson::array());
        ASSERT_EQ(Rows.size(), 3u) << E.Name;
        EXPECT_EQ(Rows[0]["COMMANDS_ID"], 2) << E.Name;
        EXPECT_EQ(Rows[2]["intparam"], 63) << E.Name;
        // With nothing left after id 4, the answer is wrSessionNotActive with no commands field,
        // not wrNoCommands.
        const auto Done = C.Post(cl::rsGetCommands, {{"class_session_id", S}, {"commands_id", "4"}});
        EXPECT_EQ(Done.Result(), cl::wrSessionNotActive) << E.Name << ": " << Done.Body.dump();
        EXPECT_FALSE(Done.Body.contains("commands")) << E.Name;
        // Nothing can be stored after the end.
        EXPECT_NE(C.Post(cl::rsSetCommands, {{"class_session_id", S}, {"admin_id", Key}, {"commands", Items}})
                      .Result(),
                  cl::wrOk)
            << E.Name;
    }
}

TEST_F(ClassroomContract, RepeatedBatchIsStoredOnce) {
    const std::string S = NewSession();
    Started(S);
    const TJson Body = {{"class_session_id", S},
                        {"admin_id", Key},
                        {"batch_id", "trainer-1-batch-17"},
                        {"commands", {{{"command", "150"}, {"commandtype", "2"}, {"intparam", "7"}}}}};
    // The second post with the same batch_id also answers wrOk, but only one row is stored.
    EXPECT_EQ(C.Post(cl::rsSetCommands, Body).Result(), cl::wrOk);
    EXPECT_EQ(C.Post(cl::rsSetCommands, Body).Result(), cl::wrOk);
    EXPECT_EQ(Commands(S, 0).size(), 1u);
    TJson Other = Body;
    Other["batch_id"] = "trainer-1-batch-18";
    EXPECT_EQ(C.Post(cl::rsSetCommands, Other).Result(), cl::wrOk);
    EXPECT_EQ(Commands(S, 0).size(), 2u);
    // A batch_id that is not text is refused as a parameter error.
    Other["batch_id"] = TJson::object();
    EXPECT_EQ(C.Post(cl::rsSetCommands, Other).Result(), cl::wrParametersWrong);
}

TEST_F(ClassroomContract, TraineesLogOnByNameAndAreListedForTheTrainer) {
    const std::string S = NewSession();
    // The name mixes a quote, parenthesis, semicolon, comment dashes and double quotes, and must
    // be stored and listed unchanged.
    const std::string Hostile = "Robert'); DROP TABLE trainees;-- \"x\"";
    std::string Fifty;
    for (int I = 0; I < 50; ++I)
        Fifty += "\xc3\xa9"; // 50 characters, 100 bytes
    // 51 one-byte characters are refused with HTTP 400, while 50 two-byte characters (100 bytes)
    // are accepted, so the limit counts characters, not bytes.
    ExpectCases(cl::rsLogon,
                {
                    {"no name", {{"class_session_id", S}}, cl::wrNameWrong},
                    {"empty name", {{"class_session_id", S}, {"name", ""}}, cl::wrNameWrong},
                    {"only spaces", {{"class_session_id", S}, {"name", "   "}}, cl::wrNameWrong},
                    {"control character", {{"class_session_id", S}, {"name", "a\nb"}}, cl::wrNameWrong},
                    {"name not text", {{"class_session_id", S}, {"name", TJson::array()}}, cl::wrNameWrong},
                    {"51 characters",
                     {{"class_session_id", S}, {"name", std::string(51, 'n')}},
                     cl::wrParametersWrong,
                     400},
                    {"unknown session", {{"class_session_id", "t"}, {"name", "Eve"}}, cl::wrNoSession},
                    {"50 characters", {{"class_session_id", S}, {"name", Fifty}}, cl::wrOk},
                });
    const auto First = C.Post(cl::rsLogon, {{"class_session_id", S}, {"name", Hostile}});
    ASSERT_EQ(First.Result(), cl::wrOk);
    // Logging on again with the same name in the same session answers wrTraineeExists together
    // with the first logon's slaves_id.
    const auto Again = C.Post(cl::rsLogon, {{"class_session_id", S}, {"name", Hostile}});
    EXPECT_EQ(Again.Result(), cl::wrTraineeExists);
    EXPECT_EQ(Again.Body["slaves_id"], First.Body["slaves_id"]);
    // The same name in another session is another trainee.
    const std::string S2 = NewSession();
    const auto Elsewhere = C.Post(cl::rsLogon, {{"class_session_id", S2}, {"name", Hostile}});
    EXPECT_EQ(Elsewhere.Result(), cl::wrOk);
    EXPECT_NE(Elsewhere.Body["slaves_id"], First.Body["slaves_id"]);

    const auto List = C.Post(cl::rsGetTrainees, {{"class_session_id", S}, {"admin_id", Key}});
    ASSERT_EQ(List.Result(), cl::wrOk);
    ASSERT_EQ(List.Body["slaves"].size(), 2u);
    // The name beginning with 'R' sorts before the name made of two-byte sequences.
    EXPECT_EQ(List.Body["slaves"][0]["NAME"], Hostile); // ordered by name
    // The listed IP is the loopback address the test client connects from.
    EXPECT_EQ(List.Body["slaves"][0]["IP"], "127.0.0.1");
    EXPECT_EQ(List.Body["slaves"][1]["NAME"], Fifty);
    ExpectCases(
        cl::rsGetTrainees,
        {
            {"wrong admin", {{"class_session_id", S}, {"admin_id", OtherKey}}, cl::wrAdminIdWrong},
            {"nobody there", {{"class_session_id", NewSession()}, {"admin_id", Key}}, cl::wrNoTrainees},
        });
}

TEST_F(ClassroomContract, SilentTraineesReportTheirSilenceThenDisappear) {
    const std::string S = NewSession();
    const auto Id = [&](const char* AName) {
        return C.Post(cl::rsLogon, {{"class_session_id", S}, {"name", AName}})
            .Body["slaves_id"]
            .get<long long>();
    };
    // Three trainees: Quiet is aged 45 seconds, Gone 121 seconds, and Busy reports a querytime of
    // 1500.
    const long long Quiet = Id("quiet"), Gone = Id("gone"), Busy = Id("busy");
    const TJson BusyUpdate = {
        {"class_session_id", S}, {"slaves_id", std::to_string(Busy)}, {"querytime", "1500"}};
    ExpectCases(cl::rsUpdateTrainee,
                {
                    {"no trainee id", {{"class_session_id", S}, {"querytime", "1"}}, cl::wrTraineeIdWrong},
                    {"unknown trainee",
                     {{"class_session_id", S}, {"slaves_id", "999999"}, {"querytime", "1"}},
                     cl::wrTraineeIdWrong},
                    {"trainee id not a number",
                     {{"class_session_id", S}, {"slaves_id", "x"}, {"querytime", "1"}},
                     cl::wrTraineeIdWrong},
                    {"query time not a number",
                     {{"class_session_id", S}, {"slaves_id", Busy}, {"querytime", "x"}},
                     cl::wrParametersWrong},
                    {"another session's trainee",
                     {{"class_session_id", NewSession()}, {"slaves_id", Busy}, {"querytime", "1"}},
                     cl::wrTraineeIdWrong},
                    {"right", BusyUpdate, cl::wrOk},
                });
    // Aging Gone by 121 seconds drops it from the list. Quiet, aged 45 seconds, stays listed, and
    // its QUERYTIME reports its silence in microseconds instead of the reported querytime: at
    // least 45000000 and below 60000000.
    Age("trainees", "alive_us", "id = " + std::to_string(Quiet), 45);
    Age("trainees", "alive_us", "id = " + std::to_string(Gone), 121);
    const auto List = C.Post(cl::rsGetTrainees, {{"class_session_id", S}, {"admin_id", Key}});
    ASSERT_EQ(List.Result(), cl::wrOk);
    const TJson& Rows = List.Body["slaves"];
    ASSERT_EQ(Rows.size(), 2u);
    // Listed by name, so "busy" comes before "quiet". Busy, not silent, shows the 1500 it sent.
    EXPECT_EQ(Rows[0]["NAME"], "busy");
    EXPECT_EQ(Rows[0]["QUERYTIME"], 1500);
    EXPECT_EQ(Rows[1]["NAME"], "quiet");
    EXPECT_GE(Rows[1]["QUERYTIME"].get<long long>(), 45000000);
    EXPECT_LT(Rows[1]["QUERYTIME"].get<long long>(), 60000000);

    // After a logoff the same slaves_id is unknown, so a second logoff answers wrTraineeIdWrong.
    ExpectCases(cl::rsLogoff,
                {
                    {"unknown trainee", {{"class_session_id", S}, {"slaves_id", "0"}}, cl::wrTraineeIdWrong},
                    {"right", {{"class_session_id", S}, {"slaves_id", Busy}}, cl::wrOk},
                    {"gone already", {{"class_session_id", S}, {"slaves_id", Busy}}, cl::wrTraineeIdWrong},
                });
}

TEST_F(ClassroomContract, SessionOverviewShowsOnlyTheAdminsOwnSessions) {
    // Anna's session runs 45 minutes over a validity window. It is never started, so first_access
    // is empty, remaining_time is the full 00:45:00 and active is 0.
    const std::string Mine = NewSession({"anna", "2026-01-01", "2099-12-31", 45});
    const std::string Theirs = NewSession({"bert", {}, {}, {}});
    ExpectCases(cl::rsGetSessions,
                {
                    {"no key", TJson::object(), cl::wrAdminIdWrong},
                    {"unknown key", {{"admin_id", "00000000000000000000000000000000"}}, cl::wrAdminIdWrong},
                });
    const auto R = C.Post(cl::rsGetSessions, {{"admin_id", Key}});
    ASSERT_EQ(R.Result(), cl::wrOk);
    bool Found = false;
    for (const auto& Row : R.Body["sessions"]) {
        // Bert's session must not appear. Every row names anna as admin_id, by name and not by
        // key.
        EXPECT_NE(Row["class_session_id"], Theirs);
        EXPECT_EQ(Row["admin_id"], "anna");
        if (Row["class_session_id"] == Mine) {
            Found = true;
            EXPECT_EQ(Row["valid_from"], "2026-01-01");
            EXPECT_EQ(Row["valid_to"], "2099-12-31");
            EXPECT_EQ(Row["duration"], 45);
            EXPECT_EQ(Row["first_access"], "");
            EXPECT_EQ(Row["remaining_time"], "00:45:00");
            EXPECT_EQ(Row["active"], 0);
        }
    }
    EXPECT_TRUE(Found);
}

TEST_F(ClassroomContract, BodiesOverTheLimitAreRefusedInTheProtocolsForm) {
    // A 10 MiB body gets HTTP 413 with the protocol's wrParametersWrong result. A new connection
    // then checks that the service still answers ordinary requests.
    const std::string Big(10 * 1024 * 1024, 'x');
    const auto R = C.PostRaw("/api/class_sessions/get_state.php", Big);
    EXPECT_EQ(R.Status, 413);
    EXPECT_EQ(R.Result(), cl::wrParametersWrong);
    // The service still answers afterwards.
    TClient Fresh = Server->Client();
    EXPECT_EQ(Fresh.Post(cl::rsGetState, {{"class_session_id", "nothing"}}).Result(), cl::wrNoSession);
}

} // namespace
