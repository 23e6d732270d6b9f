/*
 * Sends remote calls as JSON-RPC posts through one HTTP client, kept in transport_ once a GET of
 * /health has shown that the server answers. A call passes from TAppServer::call to callRemote,
 * which connects if transport_ is empty, encodes the request, posts it inside RunKeepingUiAlive
 * and decodes the reply. Both requests set the thread-local waitingFor while they run, and both
 * entry points test it first, so a call started by an event handler in the meantime is refused. A
 * failed request or an unreadable reply empties transport_, which makes the next call connect
 * again.
 */
#include "host/net/TNetConnection.h"

#include <QFile>
#include <QLoggingCategory>
#include <httplib.h>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

#include "host/core/HostSettings.h"
#include "host/net/BlockingCall.h"
#include "host/net/ENetConnectionError.h"
#include "host/net/ERemoteCallBusy.h"
#include "host/net/JsonRpcCodec.h"

Q_LOGGING_CATEGORY(lcNet, "erp.net")

namespace {

constexpr int kConnectTimeoutSeconds = 5;

// Gives the reason that the fail lambdas put in parentheses at the end of their message. Codes
// without a wording of their own leave the switch and are shown by the library's name for them.
QString describe(httplib::Error error)
{
    switch (error) {
    case httplib::Error::Connection: return QStringLiteral("conexão recusada ou servidor inacessível");
    case httplib::Error::ConnectionTimeout: return QStringLiteral("tempo esgotado ao conectar");
    case httplib::Error::Read: return QStringLiteral("falha ou tempo esgotado ao ler a resposta");
    case httplib::Error::Write: return QStringLiteral("falha ao enviar a requisição");
    case httplib::Error::BindIPAddress: return QStringLiteral("endereço local indisponível");
    case httplib::Error::Canceled: return QStringLiteral("requisição cancelada");
    case httplib::Error::SSLConnection:
    case httplib::Error::SSLLoadingCerts:
    case httplib::Error::SSLServerVerification: return QStringLiteral("falha na conexão segura (TLS)");
    default: break;
    }
    return QStringLiteral("erro de comunicação (%1)").arg(QString::fromStdString(httplib::to_string(error)));
}

// What this thread is waiting for from the server (a method, or the connection check), empty when
// nothing. A call waits in a local event loop, so a timer or a queued call may try to start another
// one meanwhile; that one is refused instead of interleaving with the first.
thread_local QString waitingFor;

// Throws ERemoteCallBusy when this thread is waiting for the server; what names the refused call.
void refuseWhileWaiting(const QString &what, const QString &address)
{
    if (!waitingFor.isEmpty())
        throw ERemoteCallBusy(QStringLiteral("Outra chamada ao servidor de aplicação (%1) ainda está em andamento; "
                                             "%2 em %3 não foi feita. Aguarde o término e tente novamente.")
                                  .arg(waitingFor, what, address));
}

// Marks this thread as waiting for the server while it lives.
class WaitingForServer {
public:
    // Overwrites waitingFor instead of stacking it, so create one only after refuseWhileWaiting
    // has found it empty. The destructor clears it even when the request throws; otherwise this
    // thread would refuse later calls for good.
    explicit WaitingForServer(const QString &what) { waitingFor = what; }
    ~WaitingForServer() { waitingFor.clear(); }
    WaitingForServer(const WaitingForServer &) = delete;
    WaitingForServer &operator=(const WaitingForServer &) = delete;
};

// The operating-system user, without control characters (a header value cannot hold them).
std::string OperatingSystemUser()
{
    // The environment comes first, then the account of the effective user id. With no account
    // entry the name stays empty and the header is sent with an empty value.
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    if (user.isEmpty())
        if (const passwd *entry = ::getpwuid(::geteuid()))
            user = QString::fromLocal8Bit(entry->pw_name);
    user.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
    // The limit counts UTF-16 units before the conversion, so the result may hold more than 60
    // bytes: sixty "ã" give 120.
    return user.left(60).toStdString();
}

} // namespace

struct TNetConnection::Transport {
    std::mutex mutex; // one request at a time on the shared keep-alive connection
    httplib::Client client;
    QString host;
    int port;
    // The connection's normal limit, which callRemote puts back after a call that used its own.
    int timeoutSeconds;

    Transport(const QString &h, int p, const HostSettingsValues &settings, const std::string &token, int timeoutSeconds)
        : client(QStringLiteral("%1://%2:%3")
                     .arg(settings.useTls ? QStringLiteral("https") : QStringLiteral("http"),
                          h.contains(QLatin1Char(':')) && !h.startsWith(QLatin1Char('[')) ? QLatin1Char('[') + h + QLatin1Char(']') : h)
                     .arg(p)
                     .toStdString()),
          host(h), port(p), timeoutSeconds(timeoutSeconds)
    {
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        client.set_connection_timeout(kConnectTimeoutSeconds, 0);
        client.set_read_timeout(timeoutSeconds, 0);
        client.set_write_timeout(timeoutSeconds, 0);
        if (settings.useTls) {
            client.enable_server_certificate_verification(true);
            // With no file configured, httplib's default certificate authorities apply.
            if (!settings.caFile.isEmpty())
                client.set_ca_cert_path(settings.caFile.toStdString());
        }
        if (!token.empty())
            client.set_bearer_token_auth(token);
        // Who works here, for the server's change journal (taken there as unverified).
        client.set_default_headers({{"X-ERP-Usuario", OperatingSystemUser()}});
    }
};

TNetConnection::TNetConnection(QObject *parent) : QObject(parent) {}

TNetConnection::~TNetConnection() = default;

bool TNetConnection::Connected() const
{
    return transport_ != nullptr;
}

QString TNetConnection::Address() const
{
    return QStringLiteral("%1:%2").arg(host_).arg(port_);
}

// Asking for the state already in force does nothing and emits nothing. The afterDisconnect signal
// comes from here alone; callRemote drops a failed connection without emitting it.
void TNetConnection::setConnected(bool connected)
{
    if (connected == Connected())
        return;
    if (!connected) {
        transport_.reset();
        emit afterDisconnect();
        return;
    }
    try {
        connectNow();
    } catch (const ENetConnectionError &e) {
        // transport_ is still empty here, since connectNow assigns it only after success. With the
        // exception held back, the caller learns of the failure through Connected().
        if (throwException_)
            throw;
        qCWarning(lcNet).noquote() << e.what();
    }
}

void TNetConnection::connectNow()
{
    refuseWhileWaiting(QStringLiteral("a conexão"), Address());
    if (OnBeforeConnect)
        OnBeforeConnect(this);
    emit beforeConnect();

    // Copied only after the handlers above have run, because they may set the host and port. The
    // copies also keep the error text on the address actually tried if the members change during
    // the wait.
    const QString host = host_;
    const int port = port_;
    auto fail = [&](const QString &reason) -> ENetConnectionError {
        return ENetConnectionError(QStringLiteral("Não foi possível conectar ao servidor de aplicação em %1:%2 (%3).")
                                       .arg(host)
                                       .arg(port)
                                       .arg(reason),
                                   host, port);
    };
    if (host.trimmed().isEmpty() || port <= 0 || port > 65535)
        throw fail(QStringLiteral("endereço ou porta não configurados"));

    const HostSettingsValues settings = ReadHostSettings();
    std::string token;
    // Read again on each connect, so a replaced token takes effect at the next one. Trimming
    // removes the line end that editors leave, which cannot go into a header; an empty file means
    // no token is sent.
    if (!settings.tokenFile.isEmpty()) {
        QFile file(settings.tokenFile);
        if (!file.open(QIODevice::ReadOnly))
            throw fail(QStringLiteral("não foi possível ler o arquivo de token %1").arg(settings.tokenFile));
        token = file.readAll().trimmed().toStdString();
    }
    // A positive value set on the connection wins: 30 against 120 in the settings gives 30, while
    // 0 gives 120.
    const int timeout = timeoutSeconds_ > 0 ? timeoutSeconds_ : settings.timeoutSeconds;
    auto transport = std::make_shared<Transport>(host, port, settings, token, timeout);
    if (!transport->client.is_valid())
        throw fail(QStringLiteral("endereço inválido"));

    httplib::Result result{nullptr, httplib::Error::Unknown};
    {
        // The inner block ends the wait before afterConnect is emitted; handlers of that signal
        // could not make calls while waitingFor was still set.
        const WaitingForServer waiting(QStringLiteral("conexão"));
        RunKeepingUiAlive([&] {
            std::lock_guard<std::mutex> lock(transport->mutex);
            result = transport->client.Get("/health");
        });
    }
    // Only a missing HTTP response counts as failure here; a response with an error status is a
    // valid result and is judged by its status below.
    if (!result)
        throw fail(describe(result.error()));
    const int status = result->status;
    if (status == 401 || status == 403)
        throw fail(QStringLiteral("o servidor recusou a autenticação; verifique o arquivo de token"));
    if (status == 503) {
        // Reachable but without its database: calls will come back with the server's own failure.
        qCWarning(lcNet).noquote()
            << QStringLiteral("servidor de aplicação em %1:%2 sem acesso ao banco de dados").arg(host).arg(port);
    } else if (status != 200) {
        throw fail(QStringLiteral("resposta HTTP %1 em /health; não parece ser o servidor de aplicação").arg(status));
    }
    // Stored before the signal, so that slots already see Connected() as true.
    transport_ = std::move(transport);
    emit afterConnect();
}

QVariant TNetConnection::callRemote(const QString &method, const QVariantList &args, int timeoutSeconds)
{
    refuseWhileWaiting(QStringLiteral("a chamada de ") + method, Address());
    if (!transport_)
        connectNow(); // throws, whatever ThrowException says: the call cannot be made
    // This copy keeps the client alive until the request ends, even if setConnected(false) empties
    // transport_ during the wait.
    const std::shared_ptr<Transport> transport = transport_;
    const QString host = transport->host;
    const int port = transport->port;
    // The same id goes to the encoder and the decoder. The counter is not reset by a reconnect.
    const qint64 id = nextId_++;
    const std::string body = EncodeRpcRequest(id, method, args).toStdString();
    const std::string path = "/rpc/" + serverName_.toStdString();

    httplib::Result result{nullptr, httplib::Error::Unknown};
    {
        const WaitingForServer waiting(method);
        RunKeepingUiAlive([&] {
            std::lock_guard<std::mutex> lock(transport->mutex);
            // This call alone may wait longer (or shorter) than the connection's limit.
            const bool ownLimit = timeoutSeconds > 0 && timeoutSeconds != transport->timeoutSeconds;
            // The limits belong to the shared client, so they are changed and restored under the
            // one lock. With a connection limit of 30, a call asking for 3600 sets 3600 and then
            // 30 again; one asking for 0 or 30 touches nothing.
            if (ownLimit) {
                transport->client.set_read_timeout(timeoutSeconds, 0);
                transport->client.set_write_timeout(timeoutSeconds, 0);
            }
            result = transport->client.Post(path, body, "application/json");
            if (ownLimit) {
                transport->client.set_read_timeout(transport->timeoutSeconds, 0);
                transport->client.set_write_timeout(transport->timeoutSeconds, 0);
            }
        });
    }
    // Builds the exception for the caller to throw and does not repeat the call: when a reply is
    // lost, the server may already have carried the method out. The comparison spares a transport_
    // that is no longer the one used here.
    auto fail = [&](const QString &reason) {
        // The next call reconnects (and checks the server again) rather than reuse a broken connection.
        if (transport_ == transport)
            transport_.reset();
        return ENetConnectionError(
            QStringLiteral("Falha na comunicação com o servidor de aplicação em %1:%2 ao chamar %3 (%4).")
                .arg(host)
                .arg(port)
                .arg(method, reason),
            host, port);
    };
    if (!result)
        throw fail(describe(result.error()));
    try {
        // Error objects come back with 200 or with a 4xx/5xx status (unauthorized, too large, ...).
        return DecodeRpcResponse(std::string_view(result->body), id);
    } catch (const EMalformedReply &e) {
        // The decoder's complaint helps only with status 200. For an HTML error page sent with
        // 502, the message says "resposta HTTP 502" instead.
        const QString reason = result->status == 200
                                   ? QString::fromUtf8(e.what())
                                   : QStringLiteral("resposta HTTP %1").arg(result->status);
        throw fail(reason);
    }
}

// Defined here because it needs the full TNetConnection. The handle holds a plain pointer, so the
// connection must outlive it; a timeout of 0 passes through and selects the connection's limit.
QVariant TAppServer::call(const QString &method, const QVariantList &args) const
{
    return connection_->callRemote(method, args, timeoutSeconds_);
}
