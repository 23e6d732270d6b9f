#include "host/net/JsonRpcCodec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "host/core/RemoteResult.h"

namespace {

QJsonValue toJson(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QJsonValue(QJsonValue::Null);
    switch (v.metaType().id()) {
    case QMetaType::QString: return v.toString();
    case QMetaType::QByteArray: return QString::fromUtf8(v.toByteArray());
    case QMetaType::Bool: return v.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort: return QJsonValue(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return v.toDouble();
    default: break;
    }
    throw std::invalid_argument(
        QStringLiteral("Argumento de chamada remota de tipo não suportado: %1.").arg(QString::fromLatin1(v.typeName()))
            .toStdString());
}

QVariant fromJson(const QJsonValue &v)
{
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (std::floor(d) == d && std::fabs(d) < 9.007199254740992e15)
            return QVariant(qlonglong(d));
        return QVariant(d);
    }
    if (v.isNull() || v.isUndefined())
        return QVariant();
    return v.toVariant();
}

} // namespace

QByteArray EncodeRpcRequest(qint64 id, const QString &method, const QVariantList &params)
{
    QJsonArray array;
    for (const QVariant &p : params)
        array.append(toJson(p));
    QJsonObject request{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                        {QStringLiteral("id"), QJsonValue(id)},
                        {QStringLiteral("method"), method},
                        {QStringLiteral("params"), array}};
    return QJsonDocument(request).toJson(QJsonDocument::Compact);
}

QVariant DecodeRpcResponse(const QByteArray &body, qint64 expectedId)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        throw EMalformedReply("a resposta não é um objeto JSON");
    const QJsonObject reply = doc.object();
    if (reply.value(QStringLiteral("jsonrpc")).toString() != QLatin1String("2.0"))
        throw EMalformedReply("a resposta não é JSON-RPC 2.0");
    const QJsonValue error = reply.value(QStringLiteral("error"));
    if (error.isObject()) {
        // An error about the request itself may come with a null id.
        const QJsonObject e = error.toObject();
        QString data;
        const QJsonValue d = e.value(QStringLiteral("data"));
        if (d.isString())
            data = d.toString();
        else if (d.isObject())
            data = QString::fromUtf8(QJsonDocument(d.toObject()).toJson(QJsonDocument::Compact));
        else if (d.isArray())
            data = QString::fromUtf8(QJsonDocument(d.toArray()).toJson(QJsonDocument::Compact));
        return MakeRemoteFailure(e.value(QStringLiteral("code")).toInt(), e.value(QStringLiteral("message")).toString(),
                                 data);
    }
    if (reply.value(QStringLiteral("id")).toInteger(-1) != expectedId)
        throw EMalformedReply("a resposta não corresponde à chamada (id diferente)");
    if (!reply.contains(QStringLiteral("result")))
        throw EMalformedReply("a resposta não tem resultado nem erro");
    return fromJson(reply.value(QStringLiteral("result")));
}
