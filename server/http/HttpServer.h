// HTTP/1.1 transport of the JSON-RPC dispatcher: keep-alive, TCP_NODELAY,
// a worker pool, bearer token, body limit, timeouts, GET /health, one log line per call.
#pragma once

#include "server/config/ServerOptions.h"
#include "server/rpc/RpcDispatcher.h"

#include <functional>
#include <memory>

namespace appserver {

class HttpServer
{
public:
    // healthy: whether the database answers (called on a worker thread).
    HttpServer(const ServerOptions &options, const RpcDispatcher &dispatcher, std::function<bool()> healthy);
    ~HttpServer();

    // Binds the listening socket; returns the port (the chosen one for port 0). Throws OptionsError.
    int bind();
    // Serves until stop(); returns false when serving failed.
    bool run();
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace appserver
