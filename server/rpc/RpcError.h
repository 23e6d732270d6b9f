// A failed remote call: the JSON-RPC error object the client receives.
#pragma once

#include <stdexcept>
#include <string>

namespace appserver {

enum RpcErrorCode : int {
    kParseError = -32700,
    kInvalidRequest = -32600,
    kMethodNotFound = -32601,
    kInvalidParams = -32602,
    kInternalError = -32603,
    kDatabaseUnavailable = -32001,
    kRowConflict = -32002,       // row already exists or a constraint refuses it
    kRowChanged = -32003,        // row changed or removed by another user
    kUnauthorized = -32004,
    kRequestTooLarge = -32005,
    kAnswerTooLarge = -32006,    // the answer would pass the largest packet allowed
};

class RpcError : public std::runtime_error
{
public:
    // message: user-facing Portuguese text; data: details for the logs (may be empty).
    RpcError(int code, std::string message, std::string data = {})
        : std::runtime_error(message), code_(code), data_(std::move(data))
    {
    }
    int code() const { return code_; }
    const std::string &data() const { return data_; }

private:
    int code_;
    std::string data_;
};

// The standard Portuguese text of a code, for errors raised without a more precise one.
const char *defaultRpcMessage(int code);

} // namespace appserver
