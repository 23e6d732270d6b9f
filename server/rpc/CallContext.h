// Who makes a call, as the transport established it; the module records it in the change journal.
#pragma once

#include <string>

namespace appserver {

struct CallContext
{
    std::string user;           // the token's name, or the operating-system user the client reports
    bool userVerified = false;  // true only when the name comes from a bearer token the server checked
};

} // namespace appserver
