#pragma once
// The connection to a remote module of the application server (JSON-RPC 2.0 over HTTP/1.1,
// POST /rpc/<ServerName>), over one keep-alive connection with TCP_NODELAY.
//
// Setting Connected to true runs the before-connect handler (which sets Host and Port), opens
// the connection and checks GET /health. A failed connect throws ENetConnectionError when
// ThrowException is true; otherwise it is logged only, and the next remote call connects again
// (running the before-connect handler again) and throws if it still cannot.
// Requests run on a worker thread while the UI thread waits with user input blocked.
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

#include "host/net/TAppServer.h"

class TNetConnection : public QObject {
    Q_OBJECT
public:
    explicit TNetConnection(QObject *parent = nullptr);
    ~TNetConnection() override;

    QString ServerName() const { return serverName_; }
    void setServerName(const QString &name) { serverName_ = name; }
    bool ThrowException() const { return throwException_; }
    void setThrowException(bool on) { throwException_ = on; }
    QString Host() const { return host_; }
    void setHost(const QString &host) { host_ = host; }
    int Port() const { return port_; }
    void setPort(int port) { port_ = port; }
    // Seconds a call may take before it fails; 0: the host settings' value.
    int TimeoutSeconds() const { return timeoutSeconds_; }
    void setTimeoutSeconds(int seconds) { timeoutSeconds_ = seconds; }

    // Runs before every connect, before beforeConnect is emitted.
    std::function<void(TNetConnection *)> OnBeforeConnect;

    bool Connected() const;
    void setConnected(bool connected);
    void Open() { setConnected(true); }
    void Close() { setConnected(false); }

    TAppServer AppServer() { return TAppServer(this); }

    // "host:port" for messages.
    QString Address() const;

    // Used by TAppServer: one remote call, connecting first when needed. A timeoutSeconds longer
    // than the connection's gives this call alone that long to answer (TAppServer::WithTimeout).
    QVariant callRemote(const QString &method, const QVariantList &args, int timeoutSeconds = 0);

signals:
    void beforeConnect();
    void afterConnect();
    void afterDisconnect();

private:
    // Connects; throws ENetConnectionError on failure.
    void connectNow();
    struct Transport;
    std::shared_ptr<Transport> transport_; // shared with a request in flight
    QString serverName_;
    QString host_;
    int port_ = 0;
    bool throwException_ = true;
    int timeoutSeconds_ = 0;
    qint64 nextId_ = 1;
};
