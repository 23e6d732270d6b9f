/*
 * Encodes calls as JSON-RPC requests and decodes the replies. Decoding takes two paths: a
 * hand-written scan looks for a top-level string result and decodes it straight to UTF-8, while
 * the JSON parser checks the rest of the reply with that string emptied. If the scan finds no such
 * string or meets something doubtful, the parser gets the whole body. The envelope checks that
 * follow are the same for both paths.
 */
#include "host/net/JsonRpcCodec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <optional>

#include "host/core/RemoteResult.h"

namespace {

QJsonValue toJson(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QJsonValue(QJsonValue::Null);
    switch (v.metaType().id()) {
    case QMetaType::QString: return v.toString();
    // The bytes are taken as UTF-8 text; binary data would not survive this.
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
    // Types outside the cases end here, among them the unsigned 64-bit integer, lists and maps.
    throw std::invalid_argument(
        QStringLiteral("Argumento de chamada remota de tipo não suportado: %1.").arg(QString::fromLatin1(v.typeName()))
            .toStdString());
}

QVariant fromJson(const QJsonValue &v)
{
    if (v.isDouble()) {
        const double d = v.toDouble();
        // The bound is 2^53, below which a double holds integers exactly. So 5.0 becomes the
        // integer 5, while 2.5 and whole numbers from 2^53 up stay doubles.
        if (std::floor(d) == d && std::fabs(d) < 9.007199254740992e15)
            return QVariant(qlonglong(d));
        return QVariant(d);
    }
    if (v.isNull() || v.isUndefined())
        return QVariant();
    return v.toVariant();
}

// The value of the reply's top-level "result" member when it is a string: [begin, end) spans its
// quotes in the body, utf8 holds it decoded.
struct StringMember {
    size_t begin = 0;
    size_t end = 0;
    QByteArray utf8;
};

// Scans a JSON string starting at its opening quote; returns the position after the closing quote,
// or npos. out, when given, receives the decoded UTF-8. Anything a strict reader would refuse,
// and escapes of lone surrogates, give npos: the caller then leaves the reply to the JSON parser.
size_t scanString(std::string_view s, size_t i, QByteArray *out)
{
    const size_t n = s.size();
    // Read as unsigned, because bytes from 0x80 up could be negative as char and fail the range
    // tests below.
    const auto *u = reinterpret_cast<const unsigned char *>(s.data());
    auto put = [&](const char *p, size_t len) {
        if (out)
            out->append(p, qsizetype(len));
    };
    // Reads exactly four hex digits at a position, in either case; false when the text ends early
    // or another character occurs.
    auto hex4 = [&](size_t at, unsigned &value) {
        if (at + 4 > n)
            return false;
        value = 0;
        for (size_t k = at; k < at + 4; ++k) {
            const unsigned char c = u[k];
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0)
                return false;
            value = value * 16 + unsigned(d);
        }
        return true;
    };
    ++i; // the opening quote
    while (i < n) {
        // Plain ASCII is copied a whole run at a time, not byte by byte, which matters for results
        // of many megabytes.
        size_t run = i;
        while (run < n && u[run] >= 0x20 && u[run] < 0x80 && u[run] != '"' && u[run] != '\\')
            ++run;
        put(s.data() + i, run - i);
        i = run;
        if (i >= n)
            return std::string_view::npos;
        const unsigned char c = u[i];
        if (c == '"')
            return i + 1;
        if (c < 0x20)
            return std::string_view::npos;
        if (c >= 0x80) { // one UTF-8 sequence, checked as strictly as the JSON parser does
            // The lead byte gives the length. Continuation bytes (0x80 to 0xBF) and 0xC0 and 0xC1,
            // which could only begin overlong forms, get length 0 and are refused.
            const size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
            if (len == 0 || c > 0xF4 || i + len > n)
                return std::string_view::npos;
            // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2,
            // 3 and 4. For C3 A9 this gives 3, and the loop makes it (3 << 6) | 0x29 = 0xE9.
            unsigned cp = c & (0x7F >> len);
            for (size_t k = 1; k < len; ++k) {
                if ((u[i + k] & 0xC0) != 0x80)
                    return std::string_view::npos;
                cp = (cp << 6) | (u[i + k] & 0x3F);
            }
            // Refuses overlong forms, encoded surrogates and values above 0x10FFFF. Two-byte
            // sequences need no test here, as the lead byte check has excluded their overlong
            // forms.
            if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
                return std::string_view::npos;
            put(s.data() + i, len);
            i += len;
            continue;
        }
        // An escape.
        if (i + 1 >= n)
            return std::string_view::npos;
        const char e = s[i + 1];
        char single = 0;
        switch (e) {
        case '"': single = '"'; break;
        case '\\': single = '\\'; break;
        case '/': single = '/'; break;
        case 'b': single = '\b'; break;
        case 'f': single = '\f'; break;
        case 'n': single = '\n'; break;
        case 'r': single = '\r'; break;
        case 't': single = '\t'; break;
        case 'u': break;
        default: return std::string_view::npos;
        }
        if (single) {
            put(&single, 1);
            i += 2;
            continue;
        }
        unsigned cp = 0;
        if (!hex4(i + 2, cp))
            return std::string_view::npos;
        i += 6;
        // A high surrogate must be followed at once by an escaped low one; together they form one
        // character.
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            unsigned low = 0;
            if (i + 1 >= n || s[i] != '\\' || s[i + 1] != 'u' || !hex4(i + 2, low) || low < 0xDC00 || low > 0xDFFF)
                return std::string_view::npos;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            i += 6;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return std::string_view::npos;
        }
        char bytes[4];
        size_t len = 0;
        if (cp < 0x80) {
            bytes[len++] = char(cp);
        } else if (cp < 0x800) {
            bytes[len++] = char(0xC0 | (cp >> 6));
            bytes[len++] = char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            bytes[len++] = char(0xE0 | (cp >> 12));
            bytes[len++] = char(0x80 | ((cp >> 6) & 0x3F));
            bytes[len++] = char(0x80 | (cp & 0x3F));
        } else {
            bytes[len++] = char(0xF0 | (cp >> 18));
            bytes[len++] = char(0x80 | ((cp >> 12) & 0x3F));
            bytes[len++] = char(0x80 | ((cp >> 6) & 0x3F));
            bytes[len++] = char(0x80 | (cp & 0x3F));
        }
        put(bytes, len);
    }
    // The text ended without a closing quote.
    return std::string_view::npos;
}

size_t skipSpace(std::string_view s, size_t i)
{
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
        ++i;
    return i;
}

// Skips one value (no checks beyond finding its end: the JSON parser checks what is skipped).
size_t skipValue(std::string_view s, size_t i)
{
    // Counts open braces and brackets together, without matching their kinds. For {"a":[1,2]} it
    // goes 1, 2, 1, 0, and the value ends after the last brace.
    int depth = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '"') {
            // Strings are stepped over whole, so that brackets and commas inside them do not
            // count.
            i = scanString(s, i, nullptr);
            if (i == std::string_view::npos)
                return i;
            if (depth == 0)
                return i;
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            // A closing bracket at depth 0 belongs to the enclosing object, as after the 7 in
            // {"id":7}, and is left for the caller.
            if (depth == 0)
                return i;
            if (--depth == 0)
                return i + 1;
        } else if (depth == 0 && (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
            return i;
        }
        ++i;
    }
    // A bare value may run to the end of the text, but an unclosed object or array may not.
    return depth == 0 ? i : std::string_view::npos;
}

// The top-level "result" member when it is a string, found once; nullopt otherwise (or for any
// doubt: a repeated member, an escaped member name, a malformed reply).
std::optional<StringMember> stringResult(std::string_view s)
{
    constexpr auto npos = std::string_view::npos;
    size_t i = skipSpace(s, 0);
    if (i >= s.size() || s[i] != '{')
        return std::nullopt;
    std::optional<StringMember> found;
    i = skipSpace(s, i + 1);
    if (i < s.size() && s[i] == '}')
        return std::nullopt;
    while (i < s.size()) {
        if (s[i] != '"')
            return std::nullopt;
        const size_t keyEnd = s.find('"', i + 1);
        if (keyEnd == npos || s.substr(i + 1, keyEnd - i - 1).find('\\') != npos)
            return std::nullopt;
        const std::string_view key = s.substr(i + 1, keyEnd - i - 1);
        i = skipSpace(s, keyEnd + 1);
        if (i >= s.size() || s[i] != ':')
            return std::nullopt;
        i = skipSpace(s, i + 1);
        if (key == "result") {
            // With a repeated member it would be unclear which one counts.
            if (found)
                return std::nullopt;
            if (i < s.size() && s[i] == '"') {
                StringMember m;
                m.begin = i;
                m.utf8.reserve(qsizetype(s.size() - i)); // never more bytes than the escaped text has
                m.end = scanString(s, i, &m.utf8);
                if (m.end == npos)
                    return std::nullopt;
                // Gives memory back when the unused part exceeds an eighth of the content: with
                // 1000 bytes decoded, a capacity of 1200 is trimmed and one of 1100 is kept.
                if (m.utf8.capacity() - m.utf8.size() > m.utf8.size() / 8)
                    m.utf8.squeeze();
                i = m.end;
                found = std::move(m);
            } else {
                i = skipValue(s, i);
                found = StringMember{}; // not a string: only its uniqueness matters
                // An end of npos marks a result that is not a string; it is turned into nullopt
                // once the object has been read to its end.
                found->end = npos;
            }
        } else {
            i = skipValue(s, i);
        }
        if (i == npos)
            return std::nullopt;
        i = skipSpace(s, i);
        if (i < s.size() && s[i] == ',') {
            // After a comma the loop expects another quoted name, so a trailing comma as in
            // {"a":1,} gives nullopt.
            i = skipSpace(s, i + 1);
            continue;
        }
        // Nothing but white space may follow the closing brace.
        if (i < s.size() && s[i] == '}' && skipSpace(s, i + 1) == s.size()) {
            if (found && found->end == npos)
                return std::nullopt;
            return found;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

QByteArray EncodeRpcRequest(qint64 id, const QString &method, const QVariantList &params)
{
    QJsonArray array;
    // Parameters are sent by position, so their order is that of the list.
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
    return DecodeRpcResponse(std::string_view(body.constData(), size_t(body.size())), expectedId);
}

QVariant DecodeRpcResponse(std::string_view body, qint64 expectedId)
{
    // A string result (a data packet of any size) is read here, straight into its UTF-8 bytes;
    // the rest of the reply, with that string emptied, goes through the JSON parser.
    std::optional<StringMember> text = stringResult(body);
    QByteArray rest;
    if (text) {
        // The 2 is for the empty quotes: {"id":7,"result":"abc"} is parsed as
        // {"id":7,"result":""}, which keeps the member present for the checks below.
        rest.reserve(qsizetype(body.size() - (text->end - text->begin) + 2));
        rest.append(body.data(), qsizetype(text->begin));
        rest.append("\"\"", 2);
        rest.append(body.data() + text->end, qsizetype(body.size() - text->end));
    } else {
        // Refers to the caller's bytes without copying them; body must stay valid until parsing is
        // done.
        rest = QByteArray::fromRawData(body.data(), qsizetype(body.size()));
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(rest, &parseError);
    // Releases the parsed copy, which is no longer needed once the document exists.
    rest = QByteArray();
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        throw EMalformedReply("a resposta não é um objeto JSON");
    const QJsonObject reply = doc.object();
    if (reply.value(QStringLiteral("jsonrpc")).toString() != QLatin1String("2.0"))
        throw EMalformedReply("a resposta não é JSON-RPC 2.0");
    // Looked at before the id and the result, so an error object wins even if a result is also
    // present. An error member that is null does not count as one.
    const QJsonValue error = reply.value(QStringLiteral("error"));
    if (error.isObject()) {
        // An error about the request itself may come with a null id.
        const QJsonObject e = error.toObject();
        // The extra data may be text or structured; objects and arrays are passed on as compact
        // JSON text, and other kinds leave it empty.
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
    // A missing or non-numeric id reads as -1, and so does not match a non-negative expected id.
    if (reply.value(QStringLiteral("id")).toInteger(-1) != expectedId)
        throw EMalformedReply("a resposta não corresponde à chamada (id diferente)");
    // Tests presence, not value: a null result is a valid answer and comes back as an invalid
    // QVariant.
    if (!reply.contains(QStringLiteral("result")))
        throw EMalformedReply("a resposta não tem resultado nem erro");
    // The string taken out by the scan is moved into the answer, not copied; the parsed document
    // holds just an empty one in its place.
    if (text)
        return QVariant(std::move(text->utf8));
    const QVariant result = fromJson(reply.value(QStringLiteral("result")));
    // A string gets here when the scan declined the reply but the parser accepted it; converting
    // it gives the caller the same type on both paths.
    if (result.typeId() == QMetaType::QString)
        return QVariant(result.toString().toUtf8());
    return result;
}
