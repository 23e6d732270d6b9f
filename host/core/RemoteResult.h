#pragma once
// What a remote call of the application server returns: the payload itself (a data packet
// string, a number, null), or a RemoteFailure carried in the same QVariant when the server
// answered with an error object. CheckResultServ tells the two apart.
#include <QMetaType>
#include <QString>
#include <QVariant>

struct RemoteFailure {
    int code = 0;       // JSON-RPC error code (-32001 database unavailable, -32003 row changed, ...)
    QString message;    // user-facing Portuguese text from the server
    QString data;       // details for logs
};
Q_DECLARE_METATYPE(RemoteFailure)

inline QVariant MakeRemoteFailure(int code, const QString &message, const QString &data = {})
{
    return QVariant::fromValue(RemoteFailure{code, message, data});
}

inline bool IsRemoteFailure(const QVariant &result)
{
    return result.metaType() == QMetaType::fromType<RemoteFailure>();
}
