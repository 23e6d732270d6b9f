#pragma once
// JSON-RPC 2.0 request and response bodies of the client, apart from the transport.
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <stdexcept>
#include <string_view>

// A body that is not a JSON-RPC 2.0 response to the request (the transport's caller names the server).
class EMalformedReply : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// {"jsonrpc":"2.0","id":id,"method":method,"params":[...]}. Arguments are strings, numbers,
// booleans or null (an invalid QVariant); anything else throws std::invalid_argument.
QByteArray EncodeRpcRequest(qint64 id, const QString &method, const QVariantList &params);

// The result as a QVariant (a string as its UTF-8 bytes in a QByteArray, integral numbers as
// qlonglong, double, bool, null), or a RemoteFailure for an error object. Throws EMalformedReply
// for anything else, or a wrong id. A string result is decoded once, into UTF-8: a data packet of
// many megabytes is never held as UTF-16 nor as a parsed JSON document.
QVariant DecodeRpcResponse(const QByteArray &body, qint64 expectedId);
QVariant DecodeRpcResponse(std::string_view body, qint64 expectedId);
