#pragma once
// The classroom's resources: a request body in, a JSON answer out. Knows nothing of HTTP, so the
// fuzz target and the tests drive it directly; HttpService puts it on the network.
#include "Database.h"

#include <string>
#include <string_view>

namespace kx::classroomd {

struct TAnswer {
    int Status = 200; // HTTP status: 200 for every protocol outcome, 400/413 over a limit
    int Result = 0;   // the answer's "result"
    std::string Body; // the JSON answer
};

class TClassroomService {
public:
    explicit TClassroomService(TDatabase& ADatabase) : FDb(ADatabase) {}

    // AResource: a resource path of the protocol without the prefix ("slaves/logon.php").
    // Never throws; a database failure answers result 6.
    TAnswer Handle(std::string_view AResource, std::string_view ABody, const std::string& APeer);

    // Results that mean a look-up of a session, admin, access or trainee failed (rate limited).
    static bool IsFailedLookup(int AResult);

private:
    TDatabase& FDb;
};

} // namespace kx::classroomd
