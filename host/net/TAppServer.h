#pragma once
// The server object of a TNetConnection: the remote module, on which methods are called by
// name with positional arguments. A handle; obtain it anew from the connection for each call.
#include <QString>
#include <QVariant>
#include <QVariantList>

class TNetConnection;

// Seconds a bulk call (one that may change millions of rows, e.g. Automatica over every supplier
// and municipality) may take before the client gives up on it.
inline constexpr int kBulkCallTimeoutSeconds = 3600;

class TAppServer {
public:
    explicit TAppServer(TNetConnection *connection, int timeoutSeconds = 0)
        : connection_(connection), timeoutSeconds_(timeoutSeconds) {}

    // The same server object, whose calls may wait seconds for the answer instead of the
    // connection's limit (TNetConnection::TimeoutSeconds); for bulk calls that run long on the server.
    TAppServer WithTimeout(int seconds) const { return TAppServer(connection_, seconds); }

    // Calls method with args (strings, numbers, booleans, null; a data packet as its XML string).
    // Returns the payload, or a RemoteFailure when the server answered with an error (pass the
    // result to CheckResultServ). Throws ENetConnectionError when the server cannot be reached or
    // answers with something that is not JSON-RPC.
    QVariant call(const QString &method, const QVariantList &args = {}) const;

    template <typename... Args>
    QVariant Call(const QString &method, const Args &...args) const
    {
        return call(method, QVariantList{QVariant::fromValue(args)...});
    }

private:
    TNetConnection *connection_;
    int timeoutSeconds_ = 0; // 0: the connection's
};
