// The classroom web service's request handling: JSON parse, field checks and every resource
// handler over an in-memory SQLite database with an admin, a started session and a trainee.
// The first byte picks the resource; "$S" and "$A" in the body become the session id and the
// admin key, so the fuzzer reaches the paths behind the look-ups.
#include "Administration.h"
#include "ClassroomProtocol.h"
#include "RequestFields.h"
#include "Resources.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace kx::classroomd;
namespace cl = kx::classroom;

namespace {
TDatabase* Db;
TClassroomService* Service;
std::string Session, Key;

std::string Replace(std::string AText, const std::string& AFrom, const std::string& ATo) {
    for (std::size_t P = 0; (P = AText.find(AFrom, P)) != std::string::npos; P += ATo.size())
        AText.replace(P, AFrom.size(), ATo);
    return AText;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Db = new TDatabase("sqlite::memory:", 1);
    Service = new TClassroomService(*Db);
    Key = AddAdmin(*Db, "fuzz");
    Session = AddSession(*Db, {"fuzz", {}, {}, {}});
    Service->Handle(cl::rsStartSession,
                    "{\"class_session_id\":\"" + Session + "\",\"admin_id\":\"" + Key + "\"}", "127.0.0.1");
    Service->Handle(cl::rsLogon, "{\"class_session_id\":\"" + Session + "\",\"name\":\"t\"}", "127.0.0.1");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    if (ASize < 1) return 0;
    const auto Resource = cl::AllResources[AData[0] % std::size(cl::AllResources)];
    std::string Body(reinterpret_cast<const char*>(AData + 1), ASize - 1);
    Body = Replace(Replace(Body, "$S", Session), "$A", Key);
    const TAnswer A = Service->Handle(Resource, Body, "127.0.0.1");
    // Every answer is a JSON object whose first key is the result.
    const auto J = TJson::parse(A.Body, nullptr, false);
    if (J.is_discarded() || !J.is_object() || !J.contains("result") || A.Body.rfind("{\"result\":", 0) != 0)
        abort();
    ParseFloat(Body);
    ParseInt(Body);
    return 0;
}
