#include "server/http/HttpServer.h"

#include "server/http/ConnectionStream.h"
#include "server/http/HttpRoutes.h"
#include "server/http/RequestHead.h"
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
// Requests in the common form are read and answered here; the library reads the others.
class PlainServer : public TunedServer<httplib::Server>
{
public:
    void setRoutes(const HttpRoutes *routes) { routes_ = routes; }

private:
    enum class Direct { Answered, Closing, NotCommon };
    bool process_and_close_socket(int sock) override;
    Direct serveCommon(ConnectionStream &stream, bool lastOnConnection);
    bool waitForRequest(int sock) const;
    void drainBeforeClose(int sock) const;

    const HttpRoutes *routes_ = nullptr;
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
        const Direct direct = serveCommon(stream, left == 1);
        if (direct == Direct::NotCommon)
            served = process_request(stream, left == 1, closed, nullptr);
        else
            served = true, closed = direct == Direct::Closing;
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

// Head and body of an answer; the stream sends them together on flush.
void writeAnswer(ConnectionStream &stream, const HttpAnswer &answer, bool closeHeader, int keepAliveSeconds)
{
    std::string head;
    head.reserve(192);
    head += "HTTP/1.1 ";
    head += std::to_string(answer.status);
    head += ' ';
    head += httpStatusText(answer.status);
    head += "\r\n";
    if (closeHeader)
        head += "Connection: close\r\n";
    head += "Content-Length: ";
    head += std::to_string(answer.body.size());
    head += "\r\n";
    if (!answer.body.empty())
        head += "Content-Type: application/json\r\n";
    if (!closeHeader) {
        head += "Keep-Alive: timeout=";
        head += std::to_string(keepAliveSeconds);
        head += ", max=";
        head += std::to_string(kKeepAliveMaxCount);
        head += "\r\n";
    }
    if (answer.askForBearer)
        head += "WWW-Authenticate: Bearer\r\n";
    head += "\r\n";
    stream.write(head.data(), head.size());
    stream.write(answer.body.data(), answer.body.size());
}

// Reads and answers one request in the common form (RequestHead.h), with the answers the
// library would give it; leaves anything else unread for the library.
PlainServer::Direct PlainServer::serveCommon(ConnectionStream &stream, bool lastOnConnection)
{
    RequestHead head;
    for (;;) {
        const HeadScan scan = scanRequestHead(stream.bufferedInput(), head);
        if (scan == HeadScan::Complete)
            break;
        // Uncommon, or more than the buffer holds, or the peer stopped: the library reads what
        // there is and answers (or closes) as it always did.
        if (scan == HeadScan::Uncommon || !stream.receiveMore())
            return Direct::NotCommon;
    }
    stream.consume(head.size);
    const std::string &peer = stream.remoteIp();
    RequestScreening screening;
    screening.method = head.target == RequestHead::Target::Rpc ? "POST" : "GET";
    const std::string path = head.target == RequestHead::Target::Rpc ? "/rpc/" + std::string(head.serverName) : "/health";
    screening.path = path;
    screening.authorization = head.authorization;
    if (head.hasBody)
        screening.contentLength = head.contentLength;
    screening.bodyFollows = head.hasBody;
    screening.peer = peer;

    HttpAnswer answer;
    if (std::optional<HttpAnswer> refused = routes_->screen(screening)) {
        answer = std::move(*refused);
    } else if (head.target == RequestHead::Target::Health) {
        answer = routes_->health();
    } else {
        std::string body;
        if (!stream.readExactly(body, static_cast<size_t>(head.contentLength)))
            return Direct::Closing;  // the client left or stalled mid-body: nothing was run
        try {
            answer = routes_->rpc(std::string_view(path).substr(5), body, peer, head.authorization, head.clientUser);
        } catch (const std::exception &e) {
            answer = HttpRoutes::internalError(peer, e.what());
        }
    }
    const bool closeHeader = answer.closeConnection || lastOnConnection || head.connectionCloseHeader;
    writeAnswer(stream, answer, closeHeader, static_cast<int>(keep_alive_timeout_sec_));
    return closeHeader || head.closeAfter ? Direct::Closing : Direct::Answered;
}

constexpr int kListenBacklog = 1024;
const char *kJson = "application/json";

// An answer of the routes as the library's response.
void applyAnswer(httplib::Response &res, HttpAnswer &&answer)
{
    res.status = answer.status;
    if (!answer.body.empty())
        res.set_content(std::move(answer.body), kJson);
    if (answer.askForBearer)
        res.set_header("WWW-Authenticate", "Bearer");
    if (answer.closeConnection)
        res.set_header("Connection", "close");
}

void setError(httplib::Response &res, int status, int code, const char *message = nullptr)
{
    res.status = status;
    res.set_content(RpcDispatcher::errorResponse(code, message ? message : defaultRpcMessage(code)), kJson);
}

} // namespace

struct HttpServer::Impl
{
    HttpRoutes routes;
    std::unique_ptr<httplib::Server> server;
    std::function<void(int)> widenBacklog;

    Impl(const ServerOptions &o, const RpcDispatcher &d, std::function<bool()> h) : routes(o, d, std::move(h)) {}

    void configure();
    httplib::Server::HandlerResponse screen(const httplib::Request &req, httplib::Response &res) const;
};

httplib::Server::HandlerResponse HttpServer::Impl::screen(const httplib::Request &req, httplib::Response &res) const
{
    // One look-up per header: the library compares header names case-insensitively, per character.
    const auto contentLength = req.headers.find("Content-Length");
    const auto authorization = req.headers.find("Authorization");
    RequestScreening screening;
    screening.method = req.method;
    screening.path = req.path;
    if (authorization != req.headers.end())
        screening.authorization = authorization->second;
    if (contentLength != req.headers.end()) {
        const std::string &text = contentLength->second;
        char *end = nullptr;
        screening.contentLength = std::strtoull(text.c_str(), &end, 10);
        screening.unreadableLength = end == text.c_str();
    }
    screening.bodyFollows = contentLength != req.headers.end() || req.has_header("Transfer-Encoding");
    screening.peer = req.remote_addr;
    std::optional<HttpAnswer> refused = routes.screen(screening);
    if (!refused)
        return httplib::Server::HandlerResponse::Unhandled;
    applyAnswer(res, std::move(*refused));
    return httplib::Server::HandlerResponse::Handled;
}

void HttpServer::Impl::configure()
{
    httplib::Server &s = *server;
    const ServerOptions &options = routes.options();
    const size_t threads = static_cast<size_t>(options.threads);
    s.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    s.set_tcp_nodelay(true);
    s.set_keep_alive_max_count(kKeepAliveMaxCount);
    s.set_keep_alive_timeout(options.keepAliveSeconds);
    s.set_read_timeout(options.timeoutSeconds, 0);
    s.set_write_timeout(options.timeoutSeconds, 0);
    s.set_payload_max_length(static_cast<size_t>(options.maxBodyBytes));

    s.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) { return screen(req, res); });

    s.Post(R"(/rpc/([^/]+))", [this](const httplib::Request &req, httplib::Response &res) {
        const auto authorization = req.headers.find("Authorization");
        const auto user = req.headers.find(kClientUserHeader);
        applyAnswer(res, routes.rpc(std::string(req.matches[1]), req.body, req.remote_addr,
                                    authorization == req.headers.end() ? std::nullopt
                                                                       : std::optional<std::string_view>(authorization->second),
                                    user == req.headers.end() ? std::nullopt : std::optional<std::string_view>(user->second)));
    });

    s.Get("/health", [this](const httplib::Request &, httplib::Response &res) { applyAnswer(res, routes.health()); });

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
        applyAnswer(res, HttpRoutes::internalError(req.remote_addr, what.c_str()));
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
        raw->setRoutes(&impl_->routes);
        impl_->widenBacklog = [raw](int n) { raw->widenBacklog(n); };
        impl_->server = std::move(plain);
    }
    impl_->configure();
}

HttpServer::~HttpServer() = default;

int HttpServer::bind()
{
    const ServerOptions &options = impl_->routes.options();
    const std::string host = options.listenHost.toStdString();
    int port = options.listenPort;
    if (port == 0)
        port = impl_->server->bind_to_any_port(host);
    else if (!impl_->server->bind_to_port(host, port))
        port = -1;
    if (port <= 0)
        throw OptionsError(QStringLiteral("Não foi possível escutar em %1:%2.")
                               .arg(options.listenHost)
                               .arg(options.listenPort));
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
