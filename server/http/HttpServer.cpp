#include "server/http/HttpServer.h"

#include "server/http/BearerToken.h"
#include "server/http/ConnectionStream.h"
#include "server/log/Log.h"
#include "server/rpc/RpcError.h"

#include <httplib.h>
#include <cstdio>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace appserver {

namespace {

// cpp-httplib's compiled listen backlog is 5: too short for many clients connecting at once.
template<class Base>
class TunedServer : public Base
{
public:
    using Base::Base;
    void widenBacklog(int backlog) { ::listen(this->svr_sock_.load(), backlog); }
};

// Plain HTTP: every connection is served through one ConnectionStream, which saves the
// library's poll before each read and write and sends header and body of a response together.
class PlainServer : public TunedServer<httplib::Server>
{
private:
    bool process_and_close_socket(int sock) override;
    bool waitForRequest(int sock) const;
    void drainBeforeClose(int sock) const;
};

// Idle keep-alive connections notice a stopping server within this time.
constexpr int kIdleSliceMillis = 50;
// How long a connection closed after an answer keeps reading what the client still sends.
constexpr auto kDrainTime = std::chrono::seconds(2);

void setTimeout(int sock, int option, time_t seconds, time_t micros)
{
    timeval tv{};
    tv.tv_sec = seconds;
    tv.tv_usec = static_cast<suseconds_t>(micros);
    setsockopt(sock, SOL_SOCKET, option, &tv, sizeof tv);
}

bool PlainServer::waitForRequest(int sock) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
    for (;;) {
        pollfd p{sock, POLLIN, 0};
        const int n = ::poll(&p, 1, kIdleSliceMillis);
        if (n > 0)
            return true;  // a request, or the peer closed: the read tells which
        if (n < 0 && errno != EINTR)
            return false;
        if (svr_sock_ == INVALID_SOCKET || std::chrono::steady_clock::now() >= deadline)
            return false;
    }
}

// Closing with request bytes unread (a refused body) would reset the connection, and the reset
// can destroy the answer before the client reads it: stop sending, then read until the client
// closes, for a short while.
void PlainServer::drainBeforeClose(int sock) const
{
    ::shutdown(sock, SHUT_WR);
    const auto deadline = std::chrono::steady_clock::now() + kDrainTime;
    char discard[16384];
    for (;;) {
        const ssize_t n = ::recv(sock, discard, sizeof discard, MSG_DONTWAIT);
        if (n > 0)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || svr_sock_ == INVALID_SOCKET)
            return;
        pollfd p{sock, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), kIdleSliceMillis)));
    }
}

bool PlainServer::process_and_close_socket(int sock)
{
    int one = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setTimeout(sock, SO_RCVTIMEO, read_timeout_sec_, read_timeout_usec_);
    setTimeout(sock, SO_SNDTIMEO, write_timeout_sec_, write_timeout_usec_);
    ConnectionStream stream(sock, static_cast<int>(read_timeout_sec_ * 1000 + read_timeout_usec_ / 1000));
    bool served = false;
    bool afterRequest = false;
    for (size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
        afterRequest = false;
        if (!stream.hasBufferedInput() && !waitForRequest(sock))
            break;
        bool closed = false;
        served = process_request(stream, left == 1, closed, nullptr);
        served = stream.flush() && served;
        afterRequest = true;
        if (!served || closed)
            break;
    }
    if (afterRequest)
        drainBeforeClose(sock);
    else
        ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return served;
}

constexpr int kListenBacklog = 1024;
const char *kJson = "application/json";

std::string outcomeText(int errorCode)
{
    return errorCode == 0 ? std::string("ok") : "error(" + std::to_string(errorCode) + ")";
}

void logCall(const httplib::Request &req, const std::string &serverName, const CallLogEntry &call)
{
    if (!logEnabled(LogLevel::Info))
        return;
    char millis[32];
    std::snprintf(millis, sizeof millis, "%.3f", call.milliseconds);
    std::string line = "rpc peer=" + req.remote_addr + " server=" + serverName + " method=" + call.method
                       + " ms=" + millis + " rows=" + (call.rows < 0 ? std::string("-") : std::to_string(call.rows))
                       + " outcome=" + outcomeText(call.errorCode);
    logLine(LogLevel::Info, line);
}

void logRejected(const httplib::Request &req, int errorCode)
{
    logLine(LogLevel::Warning, "http peer=" + req.remote_addr + " " + req.method + " path=" + req.path.substr(0, 80)
                                   + " outcome=" + outcomeText(errorCode));
}

void setError(httplib::Response &res, int status, int code, const char *message = nullptr)
{
    res.status = status;
    res.set_content(RpcDispatcher::errorResponse(code, message ? message : defaultRpcMessage(code)), kJson);
}

} // namespace

struct HttpServer::Impl
{
    ServerOptions options;
    const RpcDispatcher &dispatcher;
    std::function<bool()> healthy;
    std::unique_ptr<httplib::Server> server;
    std::function<void(int)> widenBacklog;
    std::string token;

    Impl(const ServerOptions &o, const RpcDispatcher &d, std::function<bool()> h)
        : options(o), dispatcher(d), healthy(std::move(h)), token(o.token.toStdString())
    {
    }

    void configure();
    httplib::Server::HandlerResponse screen(const httplib::Request &req, httplib::Response &res) const;
};

httplib::Server::HandlerResponse HttpServer::Impl::screen(const httplib::Request &req, httplib::Response &res) const
{
    using R = httplib::Server::HandlerResponse;
    // One look-up per header: the library compares header names case-insensitively, per character.
    const auto contentLength = req.headers.find("Content-Length");
    if (!token.empty() && !bearerTokenMatches(req.get_header_value("Authorization"), token)) {
        setError(res, 401, kUnauthorized);
        res.set_header("WWW-Authenticate", "Bearer");
        if (contentLength != req.headers.end() || req.has_header("Transfer-Encoding"))
            res.set_header("Connection", "close");  // the unread body must not be taken for a request
        logRejected(req, kUnauthorized);
        return R::Handled;
    }
    if (contentLength != req.headers.end()) {
        const std::string &text = contentLength->second;
        char *end = nullptr;
        const unsigned long long length = std::strtoull(text.c_str(), &end, 10);
        if (end == text.c_str() || length > static_cast<unsigned long long>(options.maxBodyBytes)) {
            setError(res, 413, kRequestTooLarge);
            res.set_header("Connection", "close");
            logRejected(req, kRequestTooLarge);
            return R::Handled;
        }
    }
    return R::Unhandled;
}

void HttpServer::Impl::configure()
{
    httplib::Server &s = *server;
    const size_t threads = static_cast<size_t>(options.threads);
    s.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    s.set_tcp_nodelay(true);
    s.set_keep_alive_max_count(1000000);
    s.set_keep_alive_timeout(options.keepAliveSeconds);
    s.set_read_timeout(options.timeoutSeconds, 0);
    s.set_write_timeout(options.timeoutSeconds, 0);
    s.set_payload_max_length(static_cast<size_t>(options.maxBodyBytes));

    s.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) { return screen(req, res); });

    s.Post(R"(/rpc/([^/]+))", [this](const httplib::Request &req, httplib::Response &res) {
        const std::string serverName = req.matches[1];
        RpcReply reply = dispatcher.handle(serverName, req.body);
        for (const CallLogEntry &call : reply.calls)
            logCall(req, serverName, call);
        if (reply.body.empty()) {
            res.status = 204;
            return;
        }
        res.status = reply.httpStatus;
        res.set_content(std::move(reply.body), kJson);
    });

    s.Get("/health", [this](const httplib::Request &, httplib::Response &res) {
        if (healthy()) {
            res.status = 200;
            res.set_content(R"({"status":"ok"})", kJson);
        } else {
            res.status = 503;
            res.set_content(R"({"status":"unavailable"})", kJson);
        }
    });

    s.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request &, httplib::Response &res) {
        using R = httplib::Server::HandlerResponse;
        if (!res.body.empty())
            return R::Unhandled;
        switch (res.status) {
        case 413: setError(res, 413, kRequestTooLarge); break;
        case 401: setError(res, 401, kUnauthorized); break;
        case 404: setError(res, 404, kMethodNotFound, "Recurso não encontrado no servidor de aplicação."); break;
        default: setError(res, res.status, kInvalidRequest); break;
        }
        return R::Handled;
    }));

    s.set_exception_handler([](const httplib::Request &req, httplib::Response &res, std::exception_ptr ep) {
        std::string what = "unknown";
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception &e) {
            what = e.what();
        } catch (...) {
        }
        logLine(LogLevel::Error, "http peer=" + req.remote_addr + " unexpected failure: " + what);
        setError(res, 500, kInternalError);
    });
}

HttpServer::HttpServer(const ServerOptions &options, const RpcDispatcher &dispatcher, std::function<bool()> healthy)
    : impl_(std::make_unique<Impl>(options, dispatcher, std::move(healthy)))
{
    if (!options.tlsCertificate.isEmpty()) {
        auto tls = std::make_unique<TunedServer<httplib::SSLServer>>(options.tlsCertificate.toLocal8Bit().constData(),
                                                                     options.tlsKey.toLocal8Bit().constData());
        if (!tls->is_valid())
            throw OptionsError(QStringLiteral("Certificado ou chave TLS inválidos: %1, %2")
                                   .arg(options.tlsCertificate, options.tlsKey));
        auto *raw = tls.get();
        impl_->widenBacklog = [raw](int n) { raw->widenBacklog(n); };
        impl_->server = std::move(tls);
    } else {
        auto plain = std::make_unique<PlainServer>();
        auto *raw = plain.get();
        impl_->widenBacklog = [raw](int n) { raw->widenBacklog(n); };
        impl_->server = std::move(plain);
    }
    impl_->configure();
}

HttpServer::~HttpServer() = default;

int HttpServer::bind()
{
    const std::string host = impl_->options.listenHost.toStdString();
    int port = impl_->options.listenPort;
    if (port == 0)
        port = impl_->server->bind_to_any_port(host);
    else if (!impl_->server->bind_to_port(host, port))
        port = -1;
    if (port <= 0)
        throw OptionsError(QStringLiteral("Não foi possível escutar em %1:%2.")
                               .arg(impl_->options.listenHost)
                               .arg(impl_->options.listenPort));
    impl_->widenBacklog(kListenBacklog);
    return port;
}

bool HttpServer::run()
{
    return impl_->server->listen_after_bind();
}

void HttpServer::stop()
{
    impl_->server->stop();
}

} // namespace appserver
