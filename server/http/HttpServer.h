// HTTP/1.1 transport of the JSON-RPC dispatcher, event-driven: a few I/O threads read requests
// and write answers for every connection (keep-alive, pipelining, optional TLS), and hand calls to
// a bounded pool of database workers; they never wait on the database themselves. Every
// connection has deadlines (head, body, idle, write) and limits (header size and fields, body
// size also for chunked bodies, connections in all and per client address); framing is strict.
#pragma once

#include "server/config/ServerOptions.h"
#include "server/rpc/RpcDispatcher.h"

#include <functional>
#include <memory>

namespace appserver {

class HttpServer
{
public:
    // healthy: whether the database answers (called on a database worker).
    HttpServer(const ServerOptions &options, const RpcDispatcher &dispatcher, std::function<bool()> healthy);
    ~HttpServer();

    // Binds the listening socket; returns the port (the chosen one for port 0). Throws OptionsError.
    int bind();
    // Serves until stop(); returns false when serving failed.
    bool run();
    // May be called from any thread.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace appserver
