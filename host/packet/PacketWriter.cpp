/*
 * Turns a DataPacket into XML: a head with field and parameter metadata, one ROW element per row
 * with values as attributes, then the closing tags. One path takes UTF-16 values and builds a
 * QByteArray through Sink; the other takes UTF-8 views and appends to a std::string, plain or as a
 * JSON string literal. Both share writeHead and one escape table. Checks run while writing and
 * throw PacketError. Field names are checked in the head, which lets the row writers emit them
 * unescaped. Piecewise output needs writePacketStart, writePacketRows and writePacketEnd in that
 * order, with the same packet and form.
 */
#include "host/packet/PacketCodec.h"
#include "host/packet/PacketText.h"
#include <QStringDecoder>
#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// Output buffer written in place: the document is built straight into the QByteArray
// that is returned, with no per-character capacity checks and no final copy.
class Sink {
public:
    explicit Sink(qsizetype expected) { grow(expected); }

    // Space for at least n more bytes; write them, then call advance() with the new end.
    char *room(qsizetype n)
    {
        // The returned pointer holds only until the next call that may grow the buffer, since
        // growing can move it; a caller must not keep it across another append.
        if (len_ + n > buf_.size())
            grow(n);
        return begin_ + len_;
    }
    void advance(char *end) { len_ = end - begin_; }

    void append(const char *s, qsizetype n)
    {
        std::memcpy(room(n), s, size_t(n));
        len_ += n;
    }
    Sink &operator+=(const char *s)
    {
        append(s, qsizetype(std::strlen(s)));
        return *this;
    }
    Sink &operator+=(char c)
    {
        *room(1) = c;
        ++len_;
        return *this;
    }
    Sink &operator+=(const QByteArray &s)
    {
        append(s.constData(), s.size());
        return *this;
    }

    QByteArray take()
    {
        // buf_ is longer than the text while writing, so it is cut to len_ first. With 8000 bytes
        // written, a capacity above 9000 is squeezed and a smaller one is kept. The sink is
        // finished afterwards: len_ is not reset, so nothing may be appended after take().
        buf_.resize(len_);
        if (buf_.capacity() > len_ + len_ / 8)
            buf_.squeeze(); // the growth margin is not kept alive with the document
        begin_ = nullptr;
        return std::move(buf_);
    }

private:
    void grow(qsizetype n)
    {
        // Doubling keeps the number of reallocations low, and the second term covers a single
        // large request. Sink(1024) starts with max(0, 0 + 1024 + 64) = 1088 bytes; asking for 200
        // more at len_ 1080 gives max(2176, 1344) = 2176. begin_ must be fetched again after each
        // resize because the data may have moved.
        buf_.resize(std::max(buf_.size() * 2, len_ + n + 64)); // new bytes are not initialised
        begin_ = buf_.data();
    }

    QByteArray buf_;
    char *begin_ = nullptr;
    qsizetype len_ = 0;
};

void appendNumber(Sink &out, long long n)
{
    // The longest long long, -9223372036854775808, takes 20 characters, so to_chars cannot run out
    // of room in 24.
    char *p = out.room(24);
    out.advance(std::to_chars(p, p + 24, n).ptr);
}

// "&#NNN;" with three digits at least, as the classic writer; p has room for 12 bytes.
char *putCharRef(char *p, unsigned cp)
{
    char digits[12];
    const auto r = std::to_chars(digits, digits + sizeof digits, cp);
    *p++ = '&';
    *p++ = '#';
    // Pads on the left: code point 9 would give "&#009;", while 8364 has four digits already and
    // gives "&#8364;".
    for (auto len = r.ptr - digits; len < 3; ++len)
        *p++ = '0';
    std::memcpy(p, digits, size_t(r.ptr - digits));
    p += r.ptr - digits;
    *p++ = ';';
    return p;
}

// Names what a refused value belongs to; the message is formatted only when a value is refused.
struct Where {
    // text() tries describedField first, then field with row, then description, so a caller fills
    // in just one of the three. The pointers are borrowed: the field name must outlive the Where.
    // row is the number shown to the user, counted from 1.
    QString description;            // a fixed description ...
    const QString *field = nullptr; // ... or the field and row of a row value
    qsizetype row = 0;
    const QString *describedField = nullptr; // ... or the field whose description is written

    QString text() const
    {
        if (describedField)
            return QStringLiteral("A descrição do campo %1").arg(*describedField);
        return field ? QStringLiteral("O valor do campo %1 na linha %2").arg(*field).arg(row) : description;
    }
};

[[noreturn]] void badCharacter(const Where &where, unsigned cp)
{
    // The code point is shown in hexadecimal with at least four digits, so 0x1 appears as U+0001.
    throw PacketError(QStringLiteral("%1 contém um caractere que não pode ser gravado no pacote de dados (U+%2).")
                          .arg(where.text())
                          .arg(cp, 4, 16, QLatin1Char('0')));
}

// What each ASCII character becomes inside an attribute value: nullptr = itself,
// kRefused = not representable in XML 1.0, not even as a reference.
constexpr const char *kRefused = "";
// Lookup table indexed by the ASCII code. A refused entry is recognised by comparing its pointer
// with kRefused, not its characters, so such an entry must be assigned from kRefused itself.
struct AsciiEscapes {
    const char *text[128];
    constexpr AsciiEscapes() : text{}
    {
        // Has to run before the assignments below: it refuses every control character, and CR, LF
        // and TAB then get their references back. 0x7F is outside the loop and stays itself.
        for (int c = 0; c < 0x20; ++c)
            text[c] = kRefused;
        text[int('<')] = "&lt;";
        text[int('>')] = "&gt;";
        text[int('"')] = "&quot;";
        text[int('&')] = "&amp;";
        text[int('\'')] = "&apos;";
        // These three are legal raw in XML, but a parser normalises raw line breaks and tabs in an
        // attribute value to spaces; as references they survive.
        text[int('\r')] = "&#013;";
        text[int('\n')] = "&#010;";
        text[int('\t')] = "&#009;";
        // XML does not need this one. writePacketRows counts on it: with no raw backslash in a
        // value, the value can go into a JSON string without a second escaping.
        text[int('\\')] = "&#092;";
    }
};
constexpr AsciiEscapes kEscapes;

// Escapes as the classic writer does, so both strict XML readers and the classic
// tag scanner (which stops at a raw '>') read the value back unchanged.
void appendEscaped(Sink &out, const QString &value, bool referenceNonAscii, const Where &where)
{
    const qsizetype n = value.size();
    const auto *s = reinterpret_cast<const char16_t *>(value.constData());
    // Worst case per UTF-16 unit: "&#65533;" (8 bytes); a surrogate pair needs at most 10 for two.
    char *p = out.room(n * 8);
    // Writes through p with no capacity check, relying on the room reserved above; any longer
    // escape added to the table must still fit 8 bytes per unit. The sink's length changes only at
    // advance(), after the last character.
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = s[i];
        if (u < 0x80) {
            const char *esc = kEscapes.text[u];
            if (!esc) {
                *p++ = char(u);
                continue;
            }
            if (esc == kRefused)
                badCharacter(where, u);
            const size_t len = std::strlen(esc);
            std::memcpy(p, esc, len);
            p += len;
            continue;
        }
        unsigned cp = u;
        // A valid pair becomes one code point and uses up two units: D83D DE00 gives U+1F600. A
        // surrogate without its partner has no XML form and is refused, as are U+FFFE and U+FFFF.
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            cp = QChar::surrogateToUcs4(u, s[i + 1]);
            ++i;
        } else if (QChar::isSurrogate(u) || u == 0xFFFE || u == 0xFFFF) {
            badCharacter(where, u);
        }
        // With references, U+00E9 is written "&#233;"; otherwise it goes out as the UTF-8 bytes C3
        // A9.
        if (referenceNonAscii) {
            p = putCharRef(p, cp);
        } else if (cp < 0x800) {
            *p++ = char(0xC0 | (cp >> 6));
            *p++ = char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *p++ = char(0xE0 | (cp >> 12));
            *p++ = char(0x80 | ((cp >> 6) & 0x3F));
            *p++ = char(0x80 | (cp & 0x3F));
        } else {
            *p++ = char(0xF0 | (cp >> 18));
            *p++ = char(0x80 | ((cp >> 12) & 0x3F));
            *p++ = char(0x80 | ((cp >> 6) & 0x3F));
            *p++ = char(0x80 | (cp & 0x3F));
        }
    }
    out.advance(p);
}

void appendAttribute(Sink &out, const char *name, const QString &value, const Where &where)
{
    out += ' ';
    out += name;
    out += "=\"";
    appendEscaped(out, value, false, where);
    out += '"';
}

// Works on single UTF-16 units. A surrogate is neither letter nor digit to QChar, so names with
// characters beyond U+FFFF are refused.
bool isXmlNameChar(QChar c, bool first)
{
    if (c.isLetter() || c == u'_')
        return true;
    return !first && (c.isDigit() || c == u'.' || c == u'-');
}

// Guards names that are written as attribute names without escaping, both in the rows and in
// PARAMS. RowState is refused because writeRows emits that attribute itself, and XML forbids the
// same attribute twice in one element. The comparison is case-sensitive, as XML names are.
void checkFieldName(const QString &name, const QString &what)
{
    bool ok = !name.isEmpty() && name != QLatin1String("RowState") && !name.contains(u':');
    for (qsizetype i = 0; ok && i < name.size(); ++i)
        ok = isXmlNameChar(name[i], i == 0);
    if (!ok)
        throw PacketError(QStringLiteral("O nome de campo \"%1\" (%2) não pode ser gravado no pacote de dados.")
                              .arg(name, what));
}

void writeParam(Sink &out, const PacketParam &p, const Where &where)
{
    out += "<PARAM";
    appendAttribute(out, "Name", p.name, where);
    appendAttribute(out, "Value", p.value, where);
    if (!p.type.isEmpty())
        appendAttribute(out, "Type", p.type, where);
    if (p.roundtrip)
        out += " Roundtrip=\"True\"";
    out += "/>";
}

void writeFields(Sink &out, const DataPacket &packet)
{
    out += "<FIELDS>";
    for (size_t i = 0; i < packet.fields.size(); ++i) {
        const PacketField &f = packet.fields[i];
        const Where where{{}, nullptr, 0, &f.name};
        checkFieldName(f.name, QStringLiteral("attrname"));
        // Each field name becomes an attribute of ROW, so a repeated one would make the rows
        // ill-formed XML. Names differing only in case count as different.
        for (size_t j = 0; j < i; ++j)
            if (packet.fields[j].name == f.name)
                throw PacketError(QStringLiteral("O campo %1 aparece duas vezes no pacote de dados.").arg(f.name));
        out += "<FIELD";
        appendAttribute(out, "attrname", f.name, where);
        if (!f.fieldName.isEmpty() && f.fieldName != f.name)
            appendAttribute(out, "fieldname", f.fieldName, where);
        out += " fieldtype=\"";
        out += packetFieldTypeLatin1(f.type);
        out += '"';
        // Width and decimals have different "absent" values: a width of 0 or less is left out,
        // while DECIMALS is left out only when negative, so 0 decimals is written.
        if (f.width > 0) {
            out += " WIDTH=\"";
            appendNumber(out, f.width);
            out += '"';
        }
        if (f.decimals >= 0) {
            out += " DECIMALS=\"";
            appendNumber(out, f.decimals);
            out += '"';
        }
        if (!f.subtype.isEmpty())
            appendAttribute(out, "SUBTYPE", f.subtype, where);
        if (f.required)
            out += " required=\"true\"";
        // A hidden field is marked readonly too, even when its readOnly flag is not set.
        if (f.readOnly || f.hidden)
            out += " readonly=\"true\"";
        if (f.hidden)
            out += " hidden=\"true\"";
        if (f.linkField)
            out += " linkfield=\"true\"";
        if (!f.providerFlags && f.params.empty()) {
            out += "/>";
            continue;
        }
        out += '>';
        // The provider flags travel as an ordinary parameter: a value of 7 gives <PARAM
        // Name="PROVFLAGS" Value="7" Type="i4"/>. It comes before the field's own parameters.
        if (f.providerFlags)
            writeParam(out, {QStringLiteral("PROVFLAGS"), QString::number(*f.providerFlags), QStringLiteral("i4"), false}, where);
        for (const PacketParam &p : f.params)
            writeParam(out, p, where);
        out += "</FIELD>";
    }
    out += "</FIELDS>";
}

// rowCount serves only to check the change log, so it must be the total number of rows in the
// document, known before any row is written.
void writeParams(Sink &out, const DataPacket &packet, size_t rowCount)
{
    const Where where{QStringLiteral("Os parâmetros do pacote")};
    out += "<PARAMS";
    if (packet.isDelta)
        out += " DATASET_DELTA=\"TRUE\"";
    if (!packet.changeLog.empty()) {
        if (packet.isDelta)
            throw PacketError(QStringLiteral("Um delta não pode levar o registro de alterações (CHANGE_LOG)."));
        const auto rows = long(rowCount);
        out += " CHANGE_LOG=\"";
        bool first = true;
        for (const ChangeLogEntry &e : packet.changeLog) {
            // Rows are numbered from 1 here. current must name an existing row; original may also
            // be 0. kind is written unchecked. With 3 rows, the entries (3, 0, 4) and (2, 1, 8)
            // become CHANGE_LOG="3 0 4 2 1 8".
            if (e.current < 1 || e.current > rows || e.original < 0 || e.original > rows)
                throw PacketError(QStringLiteral("O registro de alterações aponta para uma linha inexistente."));
            for (int n : {e.current, e.original, e.kind}) {
                if (!first)
                    out += ' ';
                first = false;
                appendNumber(out, n);
            }
        }
        out += '"';
    }
    if (packet.lcid) {
        out += " LCID=\"";
        appendNumber(out, *packet.lcid);
        out += '"';
    }
    for (const auto &[name, value] : packet.paramAttributes) {
        checkFieldName(name, QStringLiteral("PARAMS"));
        out += ' ';
        out += name.toUtf8();
        out += "=\"";
        appendEscaped(out, value, false, where);
        out += '"';
    }
    if (packet.params.empty()) {
        out += "/>";
        return;
    }
    out += '>';
    for (const PacketParam &p : packet.params)
        writeParam(out, p, where);
    out += "</PARAMS>";
}

// The rows of a DataPacket as a row source.
class PacketRows : public PacketRowSource {
public:
    explicit PacketRows(const DataPacket &packet) : packet_(packet), values_(packet.fields.size()) {}
    size_t rowCount() const override { return packet_.rows.size(); }
    int rowState(size_t row) const override { return packet_.rows[row].rowState; }
    // Returns the same vector on every call, refilled, so a result is valid only until the next
    // call. The pointers lead into the packet, which must outlive this object. nullptr stands for
    // an absent value; an empty string keeps its pointer and is written as an empty attribute.
    const std::vector<const QString *> &values(size_t row) override
    {
        const PacketRow &r = packet_.rows[row];
        if (r.values.size() != values_.size())
            throw PacketError(QStringLiteral("A linha %1 tem %2 valores para %3 campos.")
                                  .arg(row + 1).arg(r.values.size()).arg(values_.size()));
        for (size_t c = 0; c < values_.size(); ++c)
            values_[c] = r.values[c] ? &*r.values[c] : nullptr;
        return values_;
    }

private:
    const DataPacket &packet_;
    std::vector<const QString *> values_;
};

// Enforces that original and modified rows come in adjacent pairs, ignoring the detail flag.
// Original, modified, original, modified passes; two originals in a row fail at the first, two
// modified rows at the second. Starting before at -1 makes a modified first row fail.
void checkRowStates(const PacketRowSource &rows)
{
    const size_t n = rows.rowCount();
    int before = -1; // base state of the previous row
    for (size_t r = 0; r < n; ++r) {
        const int state = rows.rowState(r);
        if (!packettext::isDefinedRowState(state))
            throw PacketError(QStringLiteral("A linha %1 tem um RowState inválido (%2).").arg(r + 1).arg(state));
        const int base = state & ~rsDetailUpdates;
        if (base == rsModified && before != rsOriginal)
            throw PacketError(QStringLiteral("A linha modificada %1 não vem logo depois da sua linha original.").arg(r + 1));
        if (base == rsOriginal && (r + 1 == n || (rows.rowState(r + 1) & ~rsDetailUpdates) != rsModified))
            throw PacketError(QStringLiteral("A linha original %1 não é seguida da sua linha modificada.").arg(r + 1));
        before = base;
    }
}

void writeRows(Sink &out, const DataPacket &packet, PacketRowSource &rows)
{
    checkRowStates(rows);
    out += "<ROWDATA>";
    const size_t n = rows.rowCount();
    std::vector<QByteArray> names; // ' attrname="' as UTF-8, converted once
    if (n > 0) {
        names.reserve(packet.fields.size());
        for (const PacketField &f : packet.fields) {
            QByteArray &name = names.emplace_back();
            name.reserve(f.name.size() + 3);
            name += ' ';
            name += f.name.toUtf8();
            name += "=\"";
        }
    }
    for (size_t r = 0; r < n; ++r) {
        const int state = rows.rowState(r);
        // The source must supply at least one entry per field, in the order of packet.fields. The
        // result is used up within this iteration, before the source is asked for the next row.
        const std::vector<const QString *> &values = rows.values(r);
        out += "<ROW";
        if (state != rsUnmodified) {
            out += " RowState=\"";
            appendNumber(out, state);
            out += '"';
        }
        for (size_t c = 0; c < names.size(); ++c) {
            const QString *value = values[c];
            if (!value)
                continue;
            const PacketField &f = packet.fields[c];
            if (isStringFieldType(f.type)) {
                // size() counts UTF-16 units, never fewer than the code points, so a value within
                // the width skips the call. Three characters beyond U+FFFF have size 6 and reach
                // checkWidth even for a width of 3.
                if (f.width > 0 && value->size() > f.width)
                    packettext::checkWidth(f.name, f.width, *value, qsizetype(r + 1));
            } else if (isIntegerFieldType(f.type) && !value->isEmpty() && !packettext::isIntegerText(*value)) {
                throw PacketError(QStringLiteral("O valor \"%1\" do campo %2 na linha %3 não é um número inteiro.")
                                      .arg(value->left(40), f.name).arg(r + 1));
            }
            out += names[c];
            appendEscaped(out, *value, f.type == PacketFieldType::StringUni, Where{{}, &f.name, qsizetype(r + 1)});
            out += '"';
        }
        out += "/>";
    }
    out += "</ROWDATA>";
}

// Room for the whole document in one allocation, in the usual case of few escapes. The rows
// of a packet are all measured; those of another source on a sample, extrapolated.
qsizetype expectedSize(const DataPacket &packet, PacketRowSource &rows, bool rowsOfPacket)
{
    qsizetype names = 0;
    for (const PacketField &f : packet.fields)
        names += f.name.size() + 4;
    auto rowSize = [&](auto &&values) {
        qsizetype size = 8 + names;
        for (const auto &v : values)
            if (v)
                size += v->size() + v->size() / 8;
        return size;
    };
    const size_t n = rows.rowCount();
    qsizetype size = 512 + qsizetype(packet.fields.size()) * 96 + qsizetype(packet.changeLog.size()) * 24;
    if (rowsOfPacket) {
        for (const PacketRow &row : packet.rows)
            size += rowSize(row.values);
        return size;
    }
    const size_t sample = std::min<size_t>(n, 256);
    qsizetype sampled = 0;
    for (size_t r = 0; r < sample; ++r)
        sampled += rowSize(rows.values(r));
    // Average row size, rounded up, times the row count: 256 sampled rows totalling 25600 bytes
    // give 101 per row, or 101000 for 1000 rows. The test avoids dividing by zero when there are
    // no rows.
    return size + (sample ? (sampled / qsizetype(sample) + 1) * qsizetype(n) : 0);
}

void writeHead(Sink &out, const DataPacket &packet, size_t rowCount)
{
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA>";
    writeFields(out, packet);
    writeParams(out, packet, rowCount);
    out += "</METADATA>";
}

// An exception from any check leaves with the sink, so the caller gets a complete document or
// none.
QByteArray write(const DataPacket &packet, PacketRowSource &rows, bool rowsOfPacket)
{
    Sink out(expectedSize(packet, rows, rowsOfPacket));
    writeHead(out, packet, rows.rowCount());
    writeRows(out, packet, rows);
    out += "</DATAPACKET>";
    return out.take();
}

// Bytes of UTF-8 text that need a look: the ASCII escapes and refusals, and 0xEF, the lead byte
// of U+FFFE and U+FFFF.
struct Utf8Specials {
    bool special[256];
    constexpr Utf8Specials() : special{}
    {
        for (int c = 0; c < 128; ++c)
            special[c] = kEscapes.text[c] != nullptr;
        special[0xEF] = true;
    }
};
constexpr Utf8Specials kUtf8Specials;

// appendEscaped for text that is UTF-8 already: runs without escapes are copied whole.
void appendEscapedUtf8(std::string &out, std::string_view value, const Where &where)
{
    const auto *s = reinterpret_cast<const unsigned char *>(value.data());
    const size_t n = value.size();
    size_t run = 0;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = s[i];
        if (!kUtf8Specials.special[c])
            continue;
        if (c == 0xEF) {
            // U+FFFE is EF BF BE and U+FFFF is EF BF BF, so the last bit of the third byte tells
            // them apart. Other characters led by EF stay in the current run.
            if (i + 2 < n && s[i + 1] == 0xBF && (s[i + 2] & 0xFE) == 0xBE)
                badCharacter(where, 0xFFFEu | (s[i + 2] & 1u));
            continue;
        }
        const char *esc = kEscapes.text[c];
        if (esc == kRefused)
            badCharacter(where, c);
        out.append(value.data() + run, i - run);
        out.append(esc);
        run = i + 1;
    }
    out.append(value.data() + run, n - run);
}

// The text of UTF-8 bytes, a leading U+FEFF included (QString::fromUtf8 drops it).
QString textOf(std::string_view value)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(value.data(), qsizetype(value.size())));
}

// row counts from 0 and is raised by one for messages. An empty integer value is accepted.
void checkTextValue(const PacketField &f, std::string_view value, size_t row)
{
    if (isStringFieldType(f.type)) {
        // Code points never outnumber bytes: only a value with more bytes than the width is counted.
        if (f.width <= 0 || value.size() <= size_t(f.width))
            return;
        size_t chars = 0;
        // Counts the bytes that are not UTF-8 continuation bytes, one per code point. For width 3,
        // "açã" has 5 bytes but 3 characters and passes without building a QString.
        for (const char c : value)
            chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        if (chars > size_t(f.width))
            packettext::checkWidth(f.name, f.width, textOf(value), qsizetype(row + 1));
    } else if (isIntegerFieldType(f.type) && !value.empty()) {
        const QString text = textOf(value);
        if (!packettext::isIntegerText(text))
            throw PacketError(QStringLiteral("O valor \"%1\" do campo %2 na linha %3 não é um número inteiro.")
                                  .arg(text.left(40), f.name).arg(row + 1));
    }
}

// Appends text escaped as a JSON string's content: '"', '\\' and control characters.
void appendJsonEscaped(std::string &out, std::string_view text)
{
    static const char hex[] = "0123456789abcdef";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += ch;
            }
        }
    }
}

} // namespace

namespace {

// The markup's quote: JSON-escaped in the JSON form.
const char *quoteOf(PacketTextForm form) { return form == PacketTextForm::JsonString ? "\\\"" : "\""; }

// ' NAME="' per field as UTF-8, converted once.
std::vector<std::string> attributeStarts(const DataPacket &packet, PacketTextForm form)
{
    const char *const quote = quoteOf(form);
    std::vector<std::string> names;
    names.reserve(packet.fields.size());
    for (const PacketField &f : packet.fields)
        names.push_back(' ' + f.name.toStdString() + '=' + quote);
    return names;
}

} // namespace

size_t writePacketStart(const DataPacket &packet, size_t rowCount, std::string &out, PacketTextForm form)
{
    // The head is built apart from out, so a refused name or parameter throws before anything is
    // appended. The result is its size as XML, without the JSON escapes and opening quote;
    // writePacketEnd adds the closing quote.
    Sink head(1024);
    writeHead(head, packet, rowCount);
    head += "<ROWDATA>";
    const QByteArray headText = head.take();
    const std::string_view text(headText.constData(), size_t(headText.size()));
    if (form == PacketTextForm::JsonString) {
        out += '"';
        appendJsonEscaped(out, text);
    } else {
        out.append(text);
    }
    return text.size();
}

// firstRowNumber is the zero-based position of the first row and affects only error messages: with
// 1000, the first row is reported as 1001. Field names are not checked here; writePacketStart does
// that. A refused value throws after earlier rows have been appended, leaving out with a partial
// document.
size_t writePacketRows(const DataPacket &packet, PacketTextRowSource &rows, std::string &out, PacketTextForm form,
                       size_t firstRowNumber)
{
    // The escaped values hold no '"', '\\' nor control character (each is a reference or refused),
    // so in a JSON string only the markup's quotes need JSON escapes.
    const bool json = form == PacketTextForm::JsonString;
    const char *const quote = quoteOf(form);
    const std::vector<std::string> names = attributeStarts(packet, form);
    const size_t start = out.size();
    size_t escapes = 0; // bytes the JSON form adds
    const size_t n = rows.rowCount();
    const size_t columns = packet.fields.size();
    for (size_t r = 0; r < n; ++r) {
        const std::string_view *values = rows.values(r);
        const size_t number = firstRowNumber + r;
        out += "<ROW";
        for (size_t c = 0; c < columns; ++c) {
            const std::string_view value = values[c];
            // A view with a null data pointer is an absent value and gets no attribute; an empty
            // view with a non-null pointer is written as an empty one.
            if (!value.data())
                continue;
            const PacketField &f = packet.fields[c];
            checkTextValue(f, value, number);
            out += names[c];
            if (f.type == PacketFieldType::StringUni) {
                // Non-ASCII characters become references: the UTF-16 writer does it.
                Sink escaped(qsizetype(value.size()) * 8);
                appendEscaped(escaped, textOf(value), true, Where{{}, &f.name, qsizetype(number + 1)});
                const QByteArray text = escaped.take();
                out.append(text.constData(), size_t(text.size()));
            } else {
                appendEscapedUtf8(out, value, Where{{}, &f.name, qsizetype(number + 1)});
            }
            out += quote;
            escapes += json ? 2 : 0; // the value's two quotes
        }
        out += "/>";
    }
    // Both forms report the XML size. One row with A = x is <ROW A="x"/>, 12 bytes; the JSON form
    // appends 14 and subtracts the 2 backslashes.
    return out.size() - start - escapes;
}

size_t writePacketEnd(std::string &out, PacketTextForm form)
{
    static constexpr std::string_view kEnd = "</ROWDATA></DATAPACKET>";
    out.append(kEnd);
    if (form == PacketTextForm::JsonString)
        out += '"';
    return kEnd.size();
}

// Appends to whatever out already holds. The source is read once in full to measure and again to
// write, so it must return the same rows both times.
size_t writePacket(const DataPacket &packet, PacketTextRowSource &rows, std::string &out, PacketTextForm form)
{
    // Room for the whole document in one allocation, in the usual case of few escapes.
    const size_t n = rows.rowCount();
    const size_t columns = packet.fields.size();
    size_t namesSize = 0;
    for (const std::string &name : attributeStarts(packet, form))
        namesSize += name.size() + 2;
    size_t expected = 1024 + 64;
    for (size_t r = 0; r < n; ++r) {
        const std::string_view *values = rows.values(r);
        // 6 is the length of "<ROW" plus "/>"; the 2 added to each name above covers the closing
        // quote in its longer, JSON-escaped form.
        expected += 6 + namesSize;
        for (size_t c = 0; c < columns; ++c)
            expected += values[c].size() + values[c].size() / 8;
    }
    out.reserve(out.size() + expected);
    size_t bytes = writePacketStart(packet, n, out, form);
    bytes += writePacketRows(packet, rows, out, form, 0);
    return bytes + writePacketEnd(out, form);
}

// The packet supplies only the metadata here; its own rows are not read.
QByteArray writePacket(const DataPacket &packet, PacketRowSource &rows) { return write(packet, rows, false); }

QByteArray writePacket(const DataPacket &packet)
{
    PacketRows rows(packet);
    return write(packet, rows, true);
}
