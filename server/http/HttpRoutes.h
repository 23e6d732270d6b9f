// What the server answers over HTTP, apart from how requests are read: the checks made before a
// body is read (bearer token, body limit), POST /rpc/<ServerName>, GET /health, and the log line
// of each call.
#pragma once

#include "server/config/ServerOptions.h"
#include "server/http/BearerToken.h"
#include "server/rpc/RpcDispatcher.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace appserver {

struct HttpAnswer
{
    int status = 200;
    std::string body;            // JSON; empty = no content
    bool closeConnection = false;
    bool askForBearer = false;   // WWW-Authenticate: Bearer
};

// What the checks before the body need of a request.
struct RequestScreening
{
    std::string_view method;
    std::string_view path;
    std::optional<std::string_view> authorization;
    std::optional<unsigned long long> contentLength;  // nullopt: no Content-Length
    bool unreadableLength = false;                   // a Content-Length that is not a number
    bool bodyFollows = false;                      // a length or a transfer coding was given
    std::string_view peer;
};

// The user-facing text of the busy answer.
inline constexpr const char *kServerBusyMessage = "Servidor ocupado. Tente novamente em instantes.";

// "timeout=S, max=N" of the Keep-Alive header, and the requests one connection may carry.
inline constexpr size_t kKeepAliveMaxCount = 1000000;

class HttpRoutes
{
public:
    // healthy: whether the database answers (called on a worker thread).
    HttpRoutes(const ServerOptions &options, const RpcDispatcher &dispatcher, std::function<bool()> healthy);

    // The answer when the request is refused before its body is read.
    std::optional<HttpAnswer> screen(const RequestScreening &request) const;
    // authorization and clientUser: the request's Authorization and X-ERP-Usuario headers, which
    // tell the journal who calls.
    HttpAnswer rpc(std::string_view serverName, std::string_view body, std::string_view peer,
                   std::optional<std::string_view> authorization = std::nullopt,
                   std::optional<std::string_view> clientUser = std::nullopt) const;
    HttpAnswer health() const;
    // 500 for a failure no handler caught.
    static HttpAnswer internalError(std::string_view peer, const char *what);
    // 413 for a body that passed the limit while it arrived (chunked); closes the connection.
    HttpAnswer tooLarge(std::string_view peer, std::string_view path) const;
    // 503 with -32001 "servidor ocupado": every database worker is busy and the queue is full.
    HttpAnswer busy(std::string_view peer, std::string_view path) const;
    // 400 or 431 for a request whose framing cannot be trusted; closes the connection.
    static HttpAnswer badRequest(std::string_view peer, int status, const char *reason);

    const ServerOptions &options() const { return options_; }

private:
    ServerOptions options_;
    const RpcDispatcher &dispatcher_;
    std::function<bool()> healthy_;
    TokenTable tokens_;
};

// Status line text of the codes the server answers with.
const char *httpStatusText(int status);

} // namespace appserver
