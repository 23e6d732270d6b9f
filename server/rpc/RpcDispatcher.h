// JSON-RPC 2.0 dispatch: request text in, response text out; no sockets, no HTTP.
#pragma once

#include "server/rpc/RemoteModule.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace appserver {

struct CallLogEntry
{
    std::string method;   // as requested, sanitised for logs
    int errorCode = 0;    // 0 = success
    long long rows = -1;
    double milliseconds = 0;
};

struct RpcReply
{
    int httpStatus = 200;
    std::string body;  // empty when every request was a notification (HTTP 204)
    std::vector<CallLogEntry> calls;
};

class RpcDispatcher
{
public:
    void addModule(std::shared_ptr<RemoteModule> module);
    bool hasModule(std::string_view serverName) const;

    // Handles one HTTP body addressed to serverName: a single request or a batch.
    // caller: who the transport says is calling (passed on to every method of the body).
    RpcReply handle(std::string_view serverName, std::string_view body, const CallContext &caller = {}) const;

    // An error response with id null, for failures found before dispatch (auth, size).
    static std::string errorResponse(int code, const std::string &message, const std::string &data = {});

private:
    RemoteModule *find(std::string_view serverName) const;
    std::vector<std::shared_ptr<RemoteModule>> modules_;
};

// JSON nesting deeper than this is refused before parsing.
inline constexpr int kMaxJsonDepth = 64;

} // namespace appserver
