// A remote module hosted by the server, called by name (POST /rpc/<ServerName>).
#pragma once

#include "server/rpc/CallContext.h"

#include <nlohmann/json.hpp>
#include <string>

namespace appserver {

// What one call did, for the request log; and its result, when the module wrote it as JSON text.
struct CallStats
{
    long long rows = -1;  // rows delivered or changed; -1 when not applicable
    // A module may give its result as JSON text (a packet written as a JSON string): appended to
    // resultJson, which holds the start of the reply, with resultIsJson set; the value call()
    // returns is then ignored.
    std::string resultJson;
    bool resultIsJson = false;
};

class RemoteModule
{
public:
    virtual ~RemoteModule() = default;
    virtual const std::string &serverName() const = 0;
    // Runs a method with positional params (a JSON array). Throws RpcError
    // (kMethodNotFound for an unknown method, kInvalidParams for bad arguments, ...).
    // caller: who calls, as the transport established it (for the change journal).
    virtual nlohmann::json call(const std::string &method, const nlohmann::json &params, CallStats &stats,
                                const CallContext &caller) = 0;
};

} // namespace appserver
