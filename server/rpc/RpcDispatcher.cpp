/*
 * Turns one request body into reply text plus a log entry per call. The body passes fixed gates in
 * order: module lookup by name, a scan for NUL bytes and depth, the parse, then the split between
 * a batch and a single request. handleOne checks a request's members, runs the module's method and
 * turns a thrown RpcError or std::exception into an error reply, so such a failure leaves the rest
 * of a batch running. Handling leaves modules_ as it is; addModule changes it without a lock, so
 * modules must be registered before concurrent calls begin.
 */
#include "server/rpc/RpcDispatcher.h"

#include "server/rpc/JsonText.h"
#include "server/rpc/RpcError.h"

#include <chrono>

namespace appserver {

using nlohmann::json;

namespace {

// Nesting depth outside strings; nlohmann's parser would accept any depth.
bool depthWithin(std::string_view text, int limit)
{
    // Brackets are counted but not matched by kind, since the parser rejects wrong pairs later.
    // With a limit of 64, the 64th open bracket passes and the 65th returns false.
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so the quote in \" does not end the string and brackets
            // after it stay uncounted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

std::string sanitiseForLog(const std::string &text)
{
    std::string out;
    // The cast keeps bytes from 0x80 up, negative where char is signed, from counting as control
    // characters. The cut is at 64 bytes, so it can fall inside a UTF-8 character.
    for (char c : text.substr(0, 64))
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == ' ') ? '?' : c;
    return out;
}

json errorObject(int code, const std::string &message, const std::string &data)
{
    json error = {{"code", code}, {"message", message}};
    if (!data.empty())
        error["data"] = data;
    return error;
}

json errorReply(const json &id, int code, const std::string &message, const std::string &data = {})
{
    return {{"jsonrpc", "2.0"}, {"error", errorObject(code, message, data)}, {"id", id}};
}

// Replaces invalid UTF-8 instead of throwing. The catch blocks of handleOne pass exception text
// through here, and a throw at that point would escape the request.
std::string dump(const json &value)
{
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Appends a JSON value as dump() writes it; strings (the packets) without building a copy.
void appendJson(std::string &out, const json &value)
{
    // The fallback appends to out as it stands, so a false return from appendJsonString must have
    // added nothing.
    if (!value.is_string() || !appendJsonString(out, value.get_ref<const std::string &>()))
        out += dump(value);
}

} // namespace

void RpcDispatcher::addModule(std::shared_ptr<RemoteModule> module)
{
    modules_.push_back(std::move(module));
}

// Scans in order of registration, so the first of two modules with the same name wins. The pointer
// stays owned by modules_.
RemoteModule *RpcDispatcher::find(std::string_view serverName) const
{
    for (const auto &module : modules_)
        if (module->serverName() == serverName)
            return module.get();
    return nullptr;
}

bool RpcDispatcher::hasModule(std::string_view serverName) const
{
    return find(serverName) != nullptr;
}

std::string RpcDispatcher::errorResponse(int code, const std::string &message, const std::string &data)
{
    return dump(errorReply(nullptr, code, message, data));
}

namespace {

// One request object; returns the response text, or "" for a notification.
std::string handleOne(RemoteModule *module, const json &request, CallLogEntry &log, const CallContext &caller)
{
    const auto started = std::chrono::steady_clock::now();
    // Each return goes through finish, so refused requests get their time logged too.
    auto finish = [&](std::string reply) {
        log.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        return reply;
    };
    if (!request.is_object()) {
        log.errorCode = kInvalidRequest;
        return finish(dump(errorReply(nullptr, kInvalidRequest, defaultRpcMessage(kInvalidRequest),
                                      "request is not an object")));
    }
    json id = nullptr;
    // A notification is a request with no id member at all; an id of null still gets a reply.
    const bool notification = !request.contains("id");
    if (!notification) {
        const json &given = request["id"];
        if (given.is_string() || given.is_number() || given.is_null())
            id = given;
        else {
            log.errorCode = kInvalidRequest;
            return finish(dump(errorReply(nullptr, kInvalidRequest, defaultRpcMessage(kInvalidRequest),
                                          "id must be a string, a number or null")));
        }
    }
    const auto version = request.find("jsonrpc");
    const auto method = request.find("method");
    if (version == request.end() || *version != "2.0" || method == request.end() || !method->is_string()) {
        log.errorCode = kInvalidRequest;
        return finish(dump(errorReply(id, kInvalidRequest, defaultRpcMessage(kInvalidRequest),
                                      "jsonrpc must be \"2.0\" and method a string")));
    }
    const std::string &methodName = method->get_ref<const std::string &>();
    log.method = sanitiseForLog(methodName);
    // Absent params count as an empty list. Going through a pointer avoids copying what may be a
    // large argument array.
    static const json noParams = json::array();
    const json *params = &noParams;
    if (const auto p = request.find("params"); p != request.end()) {
        if (!p->is_array()) {
            log.errorCode = kInvalidParams;
            return finish(dump(errorReply(id, kInvalidParams,
                                          "Parâmetros inválidos: os argumentos vão por posição, numa lista.",
                                          "params must be an array")));
        }
        params = &*p;
    }
    std::string reply;
    try {
        // For id 7 the reply starts as {"id":7,"jsonrpc":"2.0","result": and then needs the value
        // and a closing brace. When the module sets resultIsJson, the value that call returns is
        // ignored.
        CallStats stats;
        // The members in the order dump() gives them: id, jsonrpc, result. A module that writes
        // its result as JSON text writes it right after them, into the reply itself.
        stats.resultJson = "{\"id\":" + dump(id) + ",\"jsonrpc\":\"2.0\",\"result\":";
        const json result = module->call(methodName, *params, stats, caller);
        // Reached when the call returns normally; after a throw the log keeps its -1.
        log.rows = stats.rows;
        reply = std::move(stats.resultJson);
        if (!stats.resultIsJson) {
            // An 8000-byte string reserves 9000 bytes plus 4 beyond the prefix; the two quotes and
            // the brace take three of those 4.
            if (result.is_string())  // room for the usual few escapes and the closing brace
                reply.reserve(reply.size() + result.get_ref<const std::string &>().size() * 9 / 8 + 4);
            appendJson(reply, result);
        }
        reply += '}';
    } catch (const RpcError &e) {
        // RpcError has to be caught first because it is a std::exception too. Assigning reply
        // replaces any half-built success text, so the client gets one whole object.
        log.errorCode = e.code();
        reply = dump(errorReply(id, e.code(), e.what(), e.data()));
    } catch (const std::exception &e) {
        log.errorCode = kInternalError;
        reply = dump(errorReply(id, kInternalError, defaultRpcMessage(kInternalError), e.what()));
    }
    // The method has already run and its outcome is in the log; just the text is dropped.
    if (notification)
        return finish(std::string());
    return finish(std::move(reply));
}

} // namespace

RpcReply RpcDispatcher::handle(std::string_view serverName, std::string_view body, const CallContext &caller) const
{
    RpcReply reply;
    RemoteModule *module = find(serverName);
    if (!module) {
        // The one path that changes the HTTP status; JSON-RPC errors of a known module travel with
        // 200.
        reply.httpStatus = 404;
        reply.body = errorResponse(kMethodNotFound, "Módulo remoto desconhecido no servidor de aplicação.",
                                   "unknown server name");
        reply.calls.push_back({"-", kMethodNotFound, -1, 0});
        return reply;
    }
    json request;
    // The parser takes a NUL byte for the end of the text and would ignore what follows it; JSON
    // has no NUL outside strings (and none unescaped inside), so any NUL means trailing content.
    if (body.find('\0') == std::string_view::npos && depthWithin(body, kMaxJsonDepth))
        request = json::parse(body.begin(), body.end(), nullptr, false);
    else
        request = json::value_t::discarded;
    // A refused scan and a failed parse both end here, since parse is told not to throw. Depth
    // covers the whole body: in a batch the outer array, the request and its params take three of
    // the 64 levels, leaving 61 for the arguments.
    if (request.is_discarded()) {
        reply.body = errorResponse(kParseError, defaultRpcMessage(kParseError), "malformed JSON, trailing content or nesting too deep");
        reply.calls.push_back({"-", kParseError, -1, 0});
        return reply;
    }
    if (request.is_array()) {
        // An empty batch is answered with a single error object, not with an array.
        if (request.empty()) {
            reply.body = errorResponse(kInvalidRequest, defaultRpcMessage(kInvalidRequest), "empty batch");
            reply.calls.push_back({"-", kInvalidRequest, -1, 0});
            return reply;
        }
        std::string responses;
        // Items run one after another in batch order, and each leaves a log entry, notifications
        // included. An array nested in the batch is refused by handleOne as not being an object.
        for (const json &item : request) {
            CallLogEntry log{"-"};
            const std::string response = handleOne(module, item, log, caller);
            reply.calls.push_back(std::move(log));
            // Replies A and B grow the text to "[A" and then "[A,B"; the closing bracket is added
            // after the loop.
            if (!response.empty())
                responses += (responses.empty() ? '[' : ',') + response;
        }
        // A batch of notifications alone leaves the body empty rather than "[]".
        if (!responses.empty())
            reply.body = responses + ']';
        return reply;
    }
    CallLogEntry log{"-"};
    reply.body = handleOne(module, request, log, caller);
    reply.calls.push_back(std::move(log));
    return reply;
}

} // namespace appserver
