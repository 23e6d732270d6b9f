#include "server/http/HttpServer.h"

#include "server/http/DbWorkers.h"
#include "server/http/HeadFraming.h"
#include "server/http/BearerToken.h"
#include "server/http/HttpRoutes.h"
#include "server/log/Log.h"
#include "server/rpc/RpcError.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <array>
#include <cerrno>
#include <sys/socket.h>
#include <sys/uio.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace appserver {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr int kListenBacklog = 4096;
// Bytes asked of the socket per read while a head arrives.
constexpr size_t kReadChunk = 16 * 1024;
// How long a connection closed after an answer keeps reading what the client still sends, so
// that unread request bytes do not reset the connection before the client has read the answer.
constexpr auto kDrainTime = std::chrono::seconds(2);
// How long the worker that has answered waits for the same client's next request before it gives
// the connection back to the I/O threads: a client in a loop of calls sends it within a round
// trip; a person at a screen, much later, so the wait is short and any other call ends it.
constexpr auto kNextRequestWait = std::chrono::microseconds(2000);
// Before it sleeps in that wait, one worker at a time tries its socket for a short while: on a
// quiet server a client calling in a loop sends its next request within tens of microseconds,
// less than waking a sleeping thread costs on a virtual machine. One at most, so that trying
// never takes the processors that calls need.
constexpr auto kPollBeforeSleep = std::chrono::microseconds(50);
std::atomic<bool> somePolling{false};
const char *kNotFoundMessage = "Recurso não encontrado no servidor de aplicação.";

using Seconds = std::chrono::seconds;

// One warning per second at most for floods of refused connections or failed accepts.
class ThrottledLog
{
public:
    void warn(const std::string &line)
    {
        const long long now = std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
        long long last = last_.load();
        const long long suppressed = suppressed_.fetch_add(1);
        if (now == last || !last_.compare_exchange_strong(last, now))
            return;
        suppressed_.fetch_sub(suppressed + 1);
        logLine(LogLevel::Warning, suppressed > 0 ? line + " (and " + std::to_string(suppressed) + " more)" : line);
    }

private:
    std::atomic<long long> last_{0};
    std::atomic<long long> suppressed_{0};
};

// What every connection shares: settings, routes, the database workers and the connection counts.
struct Shared
{
    const ServerOptions &options;
    const HttpRoutes &routes;
    DbWorkers &workers;
    std::mutex countsMutex;
    std::unordered_map<std::string, int> perAddress;
    int total = 0;
    ThrottledLog refusals;

    // Counts a new connection from address; false (not counted) when a limit is reached.
    bool admit(const std::string &address)
    {
        std::lock_guard lock(countsMutex);
        if (total >= options.maxConnections)
            return false;
        int &mine = perAddress[address];
        if (mine >= options.maxConnectionsPerAddress)
            return false;
        ++mine;
        ++total;
        return true;
    }

    void release(const std::string &address)
    {
        std::lock_guard lock(countsMutex);
        --total;
        const auto it = perAddress.find(address);
        if (it != perAddress.end() && --it->second <= 0)
            perAddress.erase(it);
    }
};

// Head of an answer: status line and header fields.
std::string answerHead(const HttpAnswer &answer, bool close, int keepAliveSeconds)
{
    std::string head;
    head.reserve(192);
    head += "HTTP/1.1 ";
    head += std::to_string(answer.status);
    head += ' ';
    head += httpStatusText(answer.status);
    head += "\r\n";
    if (close)
        head += "Connection: close\r\n";
    head += "Content-Length: ";
    head += std::to_string(answer.body.size());
    head += "\r\n";
    if (!answer.body.empty())
        head += "Content-Type: application/json\r\n";
    if (!close) {
        head += "Keep-Alive: timeout=";
        head += std::to_string(keepAliveSeconds);
        head += ", max=";
        head += std::to_string(kKeepAliveMaxCount);
        head += "\r\n";
    }
    if (answer.askForBearer)
        head += "WWW-Authenticate: Bearer\r\n";
    head += "\r\n";
    return head;
}

enum class Route { Health, Rpc, NotFound };

template<class Stream>
constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

// One client connection: reads a request (idle, head and body deadlines), hands the call to a
// database worker, writes the answer (write deadline), and starts over for the next request.
template<class Stream>
class Connection : public std::enable_shared_from_this<Connection<Stream>>
{
public:
    Connection(Stream &&stream, Shared &shared, std::string peer)
        : stream_(std::move(stream)), shared_(shared), options_(shared.options), peer_(std::move(peer))
    {
    }
    ~Connection()
    {
        if (detachedFd_ >= 0)
            ::close(detachedFd_);
        shared_.release(peer_);
    }

    void start()
    {
        if constexpr (kTls<Stream>) {
            lowest().expires_after(Seconds(options_.headTimeoutSeconds));
            stream_.async_handshake(asio::ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
                if (!ec)
                    self->readRequest(true);
            });
        } else {
            readRequest(true);
        }
    }

private:
    beast::tcp_stream &lowest() { return beast::get_lowest_layer(stream_); }

    // While a worker serves a plain connection itself (serveNextHere), its socket is out of the
    // I/O threads' epoll set: Asio keeps every socket there for reading, edge-triggered, so each
    // request arriving would wake an I/O thread with nothing to do. attach() puts it back before
    // any asynchronous operation; the socket is the same descriptor throughout.
    int fd() { return detachedFd_ >= 0 ? detachedFd_ : lowest().socket().native_handle(); }

    void detach()
    {
        if (detachedFd_ >= 0)
            return;
        beast::error_code ec;
        if (!protocol_)
            protocol_ = lowest().socket().local_endpoint(ec).protocol();
        if (ec)
            return;
        const int fd = lowest().socket().release(ec);
        if (!ec)
            detachedFd_ = fd;
    }

    void attach()
    {
        if (detachedFd_ < 0)
            return;
        beast::error_code ec;
        lowest().socket().assign(*protocol_, detachedFd_, ec);
        if (ec)
            ::close(detachedFd_);  // the operation that follows fails and the connection ends
        detachedFd_ = -1;
    }

    std::string_view buffered() const
    {
        return {static_cast<const char *>(buffer_.data().data()), buffer_.size()};
    }

    void readRequest(bool first)
    {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(options_.maxHeaderBytes));
        parser_->body_limit(boost::none);  // the length is screened after the head, the limit set then
        scanned_ = 0;
        headOnly_ = false;
        if (buffer_.size() > 0) {  // a pipelined request
            lowest().expires_after(Seconds(options_.headTimeoutSeconds));
            feedHead();
        } else {
            // A new connection has the head deadline for its first request; between requests the
            // idle deadline runs until the first byte, then the head deadline.
            lowest().expires_after(Seconds(first ? options_.headTimeoutSeconds : options_.keepAliveSeconds));
            readSome(!first);
        }
    }

    void readSome(bool idle)
    {
        attach();
        stream_.async_read_some(buffer_.prepare(kReadChunk),
                                [self = this->shared_from_this(), idle](beast::error_code ec, size_t n) {
                                    self->buffer_.commit(n);
                                    if (ec) {
                                        if (ec == beast::error::timeout && !idle)
                                            self->logClosed("head deadline passed");
                                        return;
                                    }
                                    if (idle)
                                        self->lowest().expires_after(Seconds(self->options_.headTimeoutSeconds));
                                    self->feedHead();
                                });
    }

    void feedHead()
    {
        const std::string_view bytes = buffered();
        switch (scanHeadFraming(bytes, scanned_)) {
        case HeadFraming::BadLineEnd: return refuse(400, "line not ended by CRLF");
        case HeadFraming::Folded: return refuse(400, "folded header line");
        case HeadFraming::Pending:
            if (bytes.size() > static_cast<size_t>(options_.maxHeaderBytes))
                return refuse(431, "request head too large");
            return readSome(false);
        case HeadFraming::Complete: break;
        }
        if (scanned_ > static_cast<size_t>(options_.maxHeaderBytes))
            return refuse(431, "request head too large");
        beast::error_code ec;
        const size_t used = parser_->put(asio::buffer(bytes.data(), scanned_), ec);
        if (ec || used != scanned_ || !parser_->is_header_done())
            return refuse(400, ec ? ec.message().c_str() : "malformed request head");
        buffer_.consume(used);
        onHead();
    }

    void onHead()
    {
        const auto &request = parser_->get();
        int fields = 0;
        int lengths = 0;
        bool transferCoding = false;
        for (const auto &field : request) {
            ++fields;
            if (field.name() == http::field::content_length)
                ++lengths;
            else if (field.name() == http::field::transfer_encoding)
                transferCoding = true;
        }
        if (lengths > 1)
            return refuse(400, "more than one Content-Length");
        if (lengths == 1 && transferCoding)
            return refuse(400, "Content-Length with Transfer-Encoding");
        if (transferCoding && !parser_->chunked())
            return refuse(400, "transfer coding other than chunked");
        if (fields > options_.maxHeaderFields)
            return refuse(431, "too many header fields");

        const std::string_view target = request.target();
        path_ = std::string(target.substr(0, target.find('?')));
        const auto method = request.method();
        if (path_ == "/health" && (method == http::verb::get || method == http::verb::head))
            route_ = Route::Health;
        else if (method == http::verb::post && path_.size() > 5 && path_.compare(0, 5, "/rpc/") == 0
                 && path_.find('/', 5) == std::string::npos)
            route_ = Route::Rpc;
        else
            route_ = Route::NotFound;
        headOnly_ = method == http::verb::head;

        RequestScreening screening;
        screening.method = request.method_string();
        screening.path = path_;
        if (const auto it = request.find(http::field::authorization); it != request.end())
            screening.authorization = it->value();
        if (const auto length = parser_->content_length())
            screening.contentLength = *length;
        screening.bodyFollows = lengths > 0 || transferCoding;
        screening.peer = peer_;
        keepAlive_ = request.keep_alive();
        if (std::optional<HttpAnswer> refused = shared_.routes.screen(screening))
            return send(std::move(*refused));

        parser_->body_limit(static_cast<std::uint64_t>(options_.maxBodyBytes));
        if (parser_->is_done())
            return onRequest();
        if (buffer_.size() > 0) {
            // The body most often came with the head: parse what is here before reading more.
            beast::error_code ec;
            parser_->eager(true);
            buffer_.consume(parser_->put(buffer_.data(), ec));
            if (ec == http::error::body_limit)
                return send(shared_.routes.tooLarge(peer_, path_));
            if (ec && ec != http::error::need_more)
                return refuse(400, "malformed request body");
            if (parser_->is_done())
                return onRequest();
        }
        if (beast::iequals(request[http::field::expect], "100-continue"))
            return sendContinue();
        readBody();
    }

    void sendContinue()
    {
        static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        attach();
        lowest().expires_after(Seconds(options_.writeTimeoutSeconds));
        asio::async_write(stream_, asio::buffer(kContinue), [self = this->shared_from_this()](beast::error_code ec, size_t) {
            if (!ec)
                self->readBody();
        });
    }

    void readBody()
    {
        attach();
        lowest().expires_after(Seconds(options_.bodyTimeoutSeconds));
        http::async_read(stream_, buffer_, *parser_, [self = this->shared_from_this()](beast::error_code ec, size_t) {
            if (ec == http::error::body_limit)
                return self->send(self->shared_.routes.tooLarge(self->peer_, self->path_));
            if (ec == beast::error::timeout)
                return self->logClosed("body deadline passed");
            if (ec)
                return;  // the client left or sent a malformed body: nothing was run
            self->onRequest();
        });
    }

    void onRequest()
    {
        if (route_ == Route::NotFound) {
            HttpAnswer answer;
            answer.status = 404;
            answer.body = RpcDispatcher::errorResponse(kMethodNotFound, kNotFoundMessage);
            return send(std::move(answer));
        }
        if (route_ == Route::Rpc) {
            // Who calls, for the change journal: the token's name, or the user the client reports.
            const auto &request = parser_->get();
            authorization_.reset();
            clientUser_.reset();
            if (const auto it = request.find(http::field::authorization); it != request.end())
                authorization_ = std::string(it->value());
            if (const auto it = request.find(kClientUserHeader); it != request.end())
                clientUser_ = std::string(it->value());
            callBody_ = std::move(parser_->get().body());
        }
        if (runHereFor == this)
            return void(runHereReady = true);
        submit();
    }

    void submit()
    {
        if (!shared_.workers.trySubmit([self = this->shared_from_this()] { self->answerFromWorker(self->runCall()); }))
            send(shared_.routes.busy(peer_, path_));
    }

    // Runs the request read last (health or JSON-RPC), on a database worker.
    HttpAnswer runCall()
    {
        if (route_ == Route::Health)
            return shared_.routes.health();
        const auto view = [](const std::optional<std::string> &v) {
            return v ? std::optional<std::string_view>(*v) : std::nullopt;
        };
        HttpAnswer answer;
        try {
            answer = shared_.routes.rpc(std::string_view(path_).substr(5), callBody_, peer_, view(authorization_),
                                        view(clientUser_));
        } catch (const std::exception &e) {
            answer = HttpRoutes::internalError(peer_, e.what());
        }
        releaseLarge(callBody_);
        return answer;
    }

    // Called on a database worker. No operation of this connection is pending meanwhile, so on
    // plain TCP the worker sends what the socket takes at once itself, sparing the client the
    // wait for the I/O thread to wake, and then serves the client's next request itself when it
    // comes soon (serveNextHere); anything else is handed to the I/O thread.
    void answerFromWorker(HttpAnswer &&answer)
    {
        if (sendFromWorker(std::move(answer)))
            serveNextHere();
    }

    // Sends the answer from a worker; true when all of it went and the connection stays open.
    bool sendFromWorker(HttpAnswer &&answer)
    {
        const bool close = prepareAnswer(std::move(answer));
        size_t sent = 0;
        if constexpr (!kTls<Stream>) {
            sent = sendNow();
            if (!close && sent == head_.size() + body_.size()) {
                releaseLarge(body_);
                return true;
            }
        }
        asio::post(stream_.get_executor(), [self = this->shared_from_this(), close, sent] { self->write(close, sent); });
        return false;
    }

    // On the worker that has just answered: waits a little for the client's next request, as a
    // thread per connection would, and runs it here, sparing two hand-overs between threads. The
    // connection goes back to the I/O threads (an asynchronous read) when the request does not
    // come soon or not whole, when it is refused or has a body still to come, when calls of other
    // connections wait for a worker, or when one is queued while this worker waits.
    void serveNextHere()
    {
        if constexpr (!kTls<Stream>)
            detach();
        for (;;) {
            if (buffer_.size() == 0) {
                switch (receiveSoon()) {
                case Arrival::Bytes: break;
                case Arrival::None: return readRequest(false);
                case Arrival::Closed: return;  // dropping the last reference closes the socket
                }
            }
            // Once readRequest has started an asynchronous operation, an I/O thread may run this
            // connection at once: only thread-local state is looked at after it.
            runHereFor = this;
            runHereReady = false;
            readRequest(false);
            runHereFor = nullptr;
            if (!runHereReady)
                return;  // the request goes on asynchronously, or was answered already
            if (shared_.workers.callsWaiting())
                return submit();  // its turn after the calls that wait
            if (!sendFromWorker(runCall()))
                return;
        }
    }

    enum class Arrival { Bytes, None, Closed };

    Arrival receiveSoon()
    {
        const int fd = this->fd();
        if (!shared_.workers.callsWaiting() && !somePolling.exchange(true, std::memory_order_acquire)) {
            const auto until = std::chrono::steady_clock::now() + kPollBeforeSleep;
            Arrival got;
            do
                got = receiveNow(fd);
            while (got == Arrival::None && std::chrono::steady_clock::now() < until);
            somePolling.store(false, std::memory_order_release);
            if (got != Arrival::None)
                return got;
        }
        if (!shared_.workers.awaitReadable(fd, kNextRequestWait))
            return Arrival::None;
        return receiveNow(fd);
    }

    Arrival receiveNow(int fd)
    {
        const auto space = buffer_.prepare(kReadChunk);
        ssize_t n;
        do
            n = ::recv(fd, space.data(), space.size(), MSG_DONTWAIT);
        while (n < 0 && errno == EINTR);
        if (n > 0) {
            buffer_.commit(static_cast<size_t>(n));
            return Arrival::Bytes;
        }
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? Arrival::None : Arrival::Closed;
    }

    // Sends without waiting; returns the bytes the socket took.
    size_t sendNow()
    {
        iovec parts[2] = {{head_.data(), head_.size()}, {body_.data(), body_.size()}};
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = body_.empty() ? 1 : 2;
        ssize_t n;
        do
            n = ::sendmsg(fd(), &message, MSG_DONTWAIT | MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        return n > 0 ? static_cast<size_t>(n) : 0;
    }

    // Answers with 400 or 431 and closes: the rest of the bytes cannot be trusted to frame a request.
    void refuse(int status, const char *reason)
    {
        send(HttpRoutes::badRequest(peer_, status, reason));
    }

    // Head and body of the answer into head_ and body_; returns whether the connection closes after it.
    bool prepareAnswer(HttpAnswer &&answer)
    {
        const bool close = answer.closeConnection || !keepAlive_ || ++requests_ >= kKeepAliveMaxCount;
        head_ = answerHead(answer, close, options_.keepAliveSeconds);
        body_ = headOnly_ ? std::string() : std::move(answer.body);
        return close;
    }

    void send(HttpAnswer &&answer)
    {
        const bool close = prepareAnswer(std::move(answer));
        write(close, 0);
    }

    // Writes head_ and body_ from byte `sent` on (what was sent already), then reads on or closes.
    void write(bool close, size_t sent)
    {
        if (sent == head_.size() + body_.size())
            return afterWrite(close);
        const size_t fromHead = std::min(sent, head_.size());
        const std::array<asio::const_buffer, 2> parts{asio::buffer(head_) + fromHead, asio::buffer(body_) + (sent - fromHead)};
        attach();
        lowest().expires_after(Seconds(options_.writeTimeoutSeconds));
        asio::async_write(stream_, parts, [self = this->shared_from_this(), close](beast::error_code ec, size_t) {
            if (ec) {
                if (ec == beast::error::timeout)
                    self->logClosed("write deadline passed: the client does not read");
                return;
            }
            self->afterWrite(close);
        });
    }

    // A large answer or request body is not kept with an idle keep-alive connection until its
    // next request.
    static void releaseLarge(std::string &text)
    {
        if (text.capacity() > (1u << 20))
            std::string().swap(text);
    }

    void afterWrite(bool close)
    {
        releaseLarge(body_);
        if (close)
            return closeGracefully();
        readRequest(false);
    }

    void closeGracefully()
    {
        attach();
        lowest().expires_after(kDrainTime);
        if constexpr (kTls<Stream>) {
            stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {});
        } else {
            beast::error_code ec;
            lowest().socket().shutdown(tcp::socket::shutdown_send, ec);
            buffer_.clear();
            drain();
        }
    }

    void drain()
    {
        buffer_.clear();
        lowest().async_read_some(buffer_.prepare(kReadChunk), [self = this->shared_from_this()](beast::error_code ec, size_t) {
            if (!ec)
                self->drain();
        });
    }

    void logClosed(const char *why) const
    {
        logLine(LogLevel::Warning, "http peer=" + peer_ + " closed: " + why);
    }

    Stream stream_;
    Shared &shared_;
    const ServerOptions &options_;
    std::string peer_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    size_t scanned_ = 0;
    Route route_ = Route::NotFound;
    std::string path_;
    bool keepAlive_ = false;
    bool headOnly_ = false;
    size_t requests_ = 0;
    std::string head_, body_;
    // The JSON-RPC request read last, until it has run.
    std::string callBody_;
    std::optional<std::string> authorization_, clientUser_;
    // The socket's descriptor while it is out of the epoll set (detach), else -1.
    int detachedFd_ = -1;
    std::optional<tcp> protocol_;
    // Set by serveNextHere on its worker while it reads: a whole request read on that thread is
    // left for it to run (runHereReady) instead of being handed to a worker.
    static thread_local const Connection *runHereFor;
    static thread_local bool runHereReady;
};

template<class Stream>
thread_local const Connection<Stream> *Connection<Stream>::runHereFor = nullptr;
template<class Stream>
thread_local bool Connection<Stream>::runHereReady = false;

} // namespace

struct HttpServer::Impl
{
    ServerOptions options;
    HttpRoutes routes;
    std::optional<asio::ssl::context> tls;
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keepRunning;
    std::optional<tcp::acceptor> acceptor;
    DbWorkers workers;
    Shared shared;
    size_t nextContext = 0;
    std::optional<asio::steady_timer> acceptPause;

    Impl(const ServerOptions &o, const RpcDispatcher &d, std::function<bool()> h)
        : options(o), routes(o, d, std::move(h)), workers(o.threads, static_cast<size_t>(o.queueLimit)),
          shared{options, routes, workers, {}, {}, 0, {}}
    {
        const int ioThreads = o.ioThreads > 0 ? o.ioThreads : std::max(2, static_cast<int>(std::thread::hardware_concurrency()));
        for (int i = 0; i < ioThreads; ++i) {
            contexts.push_back(std::make_unique<asio::io_context>(1));
            keepRunning.push_back(asio::make_work_guard(*contexts.back()));
        }
    }

    void accept();
    void onAccepted(tcp::socket socket);
};

void HttpServer::Impl::accept()
{
    asio::io_context &target = *contexts[nextContext++ % contexts.size()];
    acceptor->async_accept(target, [this](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !acceptor->is_open())
            return;
        if (ec) {
            // Out of descriptors, most likely: pause a little rather than spin on the error.
            shared.refusals.warn("accept failed: " + ec.message());
            acceptPause->expires_after(std::chrono::milliseconds(50));
            acceptPause->async_wait([this](beast::error_code e) {
                if (!e)
                    accept();
            });
            return;
        }
        onAccepted(std::move(socket));
        accept();
    });
}

void HttpServer::Impl::onAccepted(tcp::socket socket)
{
    beast::error_code ec;
    const tcp::endpoint remote = socket.remote_endpoint(ec);
    if (ec)
        return;
    std::string peer = remote.address().to_string();
    if (!shared.admit(peer)) {
        shared.refusals.warn("http peer=" + peer + " refused: connection limit reached");
        socket.close(ec);
        return;
    }
    socket.set_option(tcp::no_delay(true), ec);
    auto executor = socket.get_executor();
    asio::post(executor, [this, socket = std::move(socket), peer = std::move(peer)]() mutable {
        if (tls) {
            using TlsStream = beast::ssl_stream<beast::tcp_stream>;
            std::make_shared<Connection<TlsStream>>(TlsStream(beast::tcp_stream(std::move(socket)), *tls), shared, std::move(peer))
                ->start();
        } else {
            std::make_shared<Connection<beast::tcp_stream>>(beast::tcp_stream(std::move(socket)), shared, std::move(peer))
                ->start();
        }
    });
}

HttpServer::HttpServer(const ServerOptions &options, const RpcDispatcher &dispatcher, std::function<bool()> healthy)
    : impl_(std::make_unique<Impl>(options, dispatcher, std::move(healthy)))
{
    if (!options.tlsCertificate.isEmpty()) {
        impl_->tls.emplace(asio::ssl::context::tls_server);
        asio::ssl::context &tls = *impl_->tls;
        tls.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2
                        | asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
        beast::error_code ec;
        tls.use_certificate_chain_file(options.tlsCertificate.toLocal8Bit().toStdString(), ec);
        if (!ec)
            tls.use_private_key_file(options.tlsKey.toLocal8Bit().toStdString(), asio::ssl::context::pem, ec);
        if (ec || SSL_CTX_check_private_key(tls.native_handle()) != 1)
            throw OptionsError(QStringLiteral("Certificado ou chave TLS inválidos: %1, %2")
                                   .arg(options.tlsCertificate, options.tlsKey));
    }
}

HttpServer::~HttpServer()
{
    stop();
    impl_->workers.stop();
}

int HttpServer::bind()
{
    const ServerOptions &options = impl_->options;
    beast::error_code ec;
    try {
        tcp::resolver resolver(*impl_->contexts.front());
        const auto results = resolver.resolve(options.listenHost.toStdString(), std::to_string(options.listenPort),
                                              tcp::resolver::passive | tcp::resolver::numeric_service);
        for (const auto &entry : results) {
            tcp::acceptor acceptor(*impl_->contexts.front());
            acceptor.open(entry.endpoint().protocol(), ec);
            if (!ec)
                acceptor.set_option(asio::socket_base::reuse_address(true), ec);
            if (!ec)
                acceptor.bind(entry.endpoint(), ec);
            if (!ec)
                acceptor.listen(kListenBacklog, ec);
            if (!ec) {
                impl_->acceptor.emplace(std::move(acceptor));
                break;
            }
        }
    } catch (const std::exception &) {
    }
    if (!impl_->acceptor)
        throw OptionsError(QStringLiteral("Não foi possível escutar em %1:%2.")
                               .arg(options.listenHost)
                               .arg(options.listenPort));
    impl_->acceptPause.emplace(*impl_->contexts.front());
    return impl_->acceptor->local_endpoint().port();
}

bool HttpServer::run()
{
    if (!impl_->acceptor)
        return false;
    asio::post(*impl_->contexts.front(), [this] { impl_->accept(); });
    std::vector<std::thread> threads;
    for (size_t i = 1; i < impl_->contexts.size(); ++i)
        threads.emplace_back([context = impl_->contexts[i].get()] { context->run(); });
    impl_->contexts.front()->run();
    for (std::thread &t : threads)
        t.join();
    // No I/O thread runs now: the database workers end their calls and drop the waiting ones.
    impl_->workers.stop();
    return true;
}

void HttpServer::stop()
{
    asio::post(*impl_->contexts.front(), [this] {
        beast::error_code ec;
        if (impl_->acceptor)
            impl_->acceptor->close(ec);
    });
    for (auto &guard : impl_->keepRunning)
        guard.reset();
    for (auto &context : impl_->contexts)
        context->stop();
}

} // namespace appserver
