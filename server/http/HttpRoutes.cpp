/*
 * Turns the outcome of a request into an HttpAnswer and logs calls and refusals. screen runs once
 * the head is known and either refuses or lets the body be read; then rpc or health produces the
 * answer on a worker, while the remaining methods cover requests that fail on the way. JSON error
 * bodies come from RpcDispatcher::errorResponse, so HTTP-level refusals look like JSON-RPC errors
 * to the client. The members are set in the constructor and only read afterwards.
 */
#include "server/http/HttpRoutes.h"

#include "server/http/BearerToken.h"
#include "server/log/Log.h"
#include "server/rpc/RpcError.h"

#include <cstdio>

namespace appserver {

namespace {

std::string outcomeText(int errorCode)
{
    return errorCode == 0 ? std::string("ok") : "error(" + std::to_string(errorCode) + ")";
}

void logCall(std::string_view peer, std::string_view serverName, const CallLogEntry &call)
{
    // Checked first so that no text is built when Info lines are off.
    if (!logEnabled(LogLevel::Info))
        return;
    char millis[32];
    std::snprintf(millis, sizeof millis, "%.3f", call.milliseconds);
    std::string line = "rpc peer=";
    line.append(peer).append(" server=").append(serverName);
    // A successful call of 12.3456 ms with rows at -1 (no count) reads "ms=12.346 rows=-
    // outcome=ok".
    line += " method=" + call.method + " ms=" + millis
            + " rows=" + (call.rows < 0 ? std::string("-") : std::to_string(call.rows))
            + " outcome=" + outcomeText(call.errorCode);
    logLine(LogLevel::Info, line);
}

void logRejected(std::string_view peer, std::string_view method, std::string_view path, int errorCode,
                 std::string_view reason = {})
{
    std::string line = "http peer=";
    // The path comes from the client, so at most its first 80 bytes go into the log.
    line.append(peer).append(" ").append(method).append(" path=").append(path.substr(0, 80));
    line += " outcome=" + outcomeText(errorCode);
    if (!reason.empty())
        line.append(" reason=").append(reason);
    logLine(LogLevel::Warning, line);
}

void logRejected(const RequestScreening &request, int errorCode)
{
    logRejected(request.peer, request.method, request.path, errorCode);
}

HttpAnswer errorAnswer(int status, int code, const char *message = nullptr)
{
    HttpAnswer answer;
    answer.status = status;
    answer.body = RpcDispatcher::errorResponse(code, message ? message : defaultRpcMessage(code));
    return answer;
}

} // namespace

// The options are copied, but the dispatcher is only referred to and has to outlive this object.
// With no token set, tokens_ stays empty and screen skips the bearer check.
HttpRoutes::HttpRoutes(const ServerOptions &options, const RpcDispatcher &dispatcher, std::function<bool()> healthy)
    : options_(options), dispatcher_(dispatcher), healthy_(std::move(healthy))
{
    std::string error;
    if (!options.token.isEmpty())
        tokens_ = TokenTable(parseTokenFile(options.token.toStdString(), error));
}

std::optional<HttpAnswer> HttpRoutes::screen(const RequestScreening &request) const
{
    // The token is checked before the size, so a caller without a valid one gets 401 even for an
    // oversized body. A missing header is matched as empty text.
    if (!tokens_.empty() && !tokens_.match(request.authorization.value_or(std::string_view()))) {
        HttpAnswer answer = errorAnswer(401, kUnauthorized);
        answer.askForBearer = true;
        answer.closeConnection = request.bodyFollows;  // the unread body must not be taken for a request
        logRejected(request, kUnauthorized);
        return answer;
    }
    // A length equal to the limit passes: with a limit of 1000, 1000 is read and 1001 refused. A
    // chunked body has no length to test here; it is measured as it arrives and ends in tooLarge.
    if (request.unreadableLength
        || (request.contentLength && *request.contentLength > static_cast<unsigned long long>(options_.maxBodyBytes))) {
        HttpAnswer answer = errorAnswer(413, kRequestTooLarge);
        answer.closeConnection = true;
        logRejected(request, kRequestTooLarge);
        return answer;
    }
    return std::nullopt;
}

HttpAnswer HttpRoutes::rpc(std::string_view serverName, std::string_view body, std::string_view peer,
                           std::optional<std::string_view> authorization,
                           std::optional<std::string_view> clientUser) const
{
    RpcReply reply = dispatcher_.handle(serverName, body, tokens_.caller(authorization, clientUser));
    for (const CallLogEntry &call : reply.calls)
        logCall(peer, serverName, call);
    HttpAnswer answer;
    // The dispatcher left nothing to send back, so the answer is 204 and the reply's own status is
    // not used.
    if (reply.body.empty()) {
        answer.status = 204;
        return answer;
    }
    answer.status = reply.httpStatus;
    answer.body = std::move(reply.body);
    return answer;
}

HttpAnswer HttpRoutes::health() const
{
    HttpAnswer answer;
    if (healthy_()) {
        answer.body = R"({"status":"ok"})";
    } else {
        answer.status = 503;
        answer.body = R"({"status":"unavailable"})";
    }
    return answer;
}

// The failure text goes to the log only; the client gets the default message of kInternalError.
HttpAnswer HttpRoutes::internalError(std::string_view peer, const char *what)
{
    std::string line = "http peer=";
    line.append(peer).append(" unexpected failure: ").append(what);
    logLine(LogLevel::Error, line);
    return errorAnswer(500, kInternalError);
}

HttpAnswer HttpRoutes::tooLarge(std::string_view peer, std::string_view path) const
{
    HttpAnswer answer = errorAnswer(413, kRequestTooLarge);
    // The rest of the body is still unread and would be taken for the next request if the
    // connection stayed open.
    answer.closeConnection = true;
    logRejected(peer, "POST", path, kRequestTooLarge, "body over the limit");
    return answer;
}

HttpAnswer HttpRoutes::busy(std::string_view peer, std::string_view path) const
{
    // closeConnection stays false: the request was read whole, so the client can try again on the
    // same connection.
    HttpAnswer answer;
    answer.status = 503;
    answer.body = RpcDispatcher::errorResponse(kDatabaseUnavailable, kServerBusyMessage, "servidor ocupado");
    logRejected(peer, path == "/health" ? "GET" : "POST", path, kDatabaseUnavailable, "every worker busy");
    return answer;
}

HttpAnswer HttpRoutes::badRequest(std::string_view peer, int status, const char *reason)
{
    HttpAnswer answer = errorAnswer(status, kInvalidRequest);
    answer.closeConnection = true;
    // The head may have been refused before it was parsed, so method and path are logged as
    // dashes.
    logRejected(peer, "-", "-", kInvalidRequest, reason);
    return answer;
}

const char *httpStatusText(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    // rpc passes on the status the dispatcher chose, so a code new to the server needs a case
    // here, or it goes out with the text of 500.
    default: return "Internal Server Error";
    }
}

} // namespace appserver
