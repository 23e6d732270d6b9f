/*
 * Turns packet bytes in several encodings into UTF-8 and supplies the checks a value must pass
 * before it is written. toUtf8Document goes by a byte order mark first and by the declared
 * encoding second, and takes text that counts as UTF-8 but is not valid as windows-1252.
 * isUtf8WhenValid repeats those tests without converting, so the two must change together. Nothing
 * here keeps state; refused input shows as a PacketError or a false result.
 */
#include "host/packet/PacketText.h"
#include "host/packet/PacketCodec.h"
#include <QStringDecoder>
#include <bit>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace packettext {

bool isValidUtf8(const char *data, qsizetype size)
{
    // Unsigned bytes are needed for the range tests below: where char is signed, 0xC3 would
    // compare as a negative number.
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const auto *end = p + size;
    while (p < end) {
        // Packets are mostly ASCII: skip it sixteen, then eight bytes at a time.
#ifdef __SSE2__
        while (end - p >= 16 && _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p))) == 0)
            p += 16;
#endif
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            // On little-endian the lowest set bit belongs to the first non-ASCII byte in memory:
            // byte 3 sets bit 31, and 31 / 8 = 3. Elsewhere p stays put and the ASCII bytes before
            // it are stepped over singly.
            if (const std::uint64_t high = word & 0x8080808080808080ull) {
                if constexpr (std::endian::native == std::endian::little)
                    p += std::countr_zero(high) / 8; // straight to the first non-ASCII byte
                break;
            }
            p += 8;
        }
        if (p == end)
            break;
        unsigned c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        unsigned cp;
        // 0x80 to 0xBF cannot lead a sequence, 0xC0 and 0xC1 could only start overlong forms, and
        // leads above 0xF4 lie beyond U+10FFFF.
        if (c >= 0xC2 && c <= 0xDF) { extra = 1; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { extra = 2; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { extra = 3; cp = c & 0x07; }
        else return false;
        // A sequence cut off by the end is refused: 0xE2 with one byte after it gives 2 <= 2.
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            // For E2 82 AC, cp goes from 0x02 to 0x82 to 0x20AC.
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // overlong three/four-byte forms, surrogates, beyond U+10FFFF
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))
            || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

QString decodeWindows1252(const QByteArray &bytes)
{
    static constexpr char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // One byte gives exactly one UTF-16 unit, so the final size is known and the loop fills every
    // uninitialised unit.
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *dst = out.data();
    for (char ch : bytes) {
        auto b = static_cast<unsigned char>(ch);
        *dst++ = QChar(b >= 0x80 && b < 0xA0 ? high[b - 0x80] : char16_t(b));
    }
    return out;
}

namespace {

// Value of encoding="..." in a leading XML declaration, lower case; empty if none.
QByteArray declaredEncoding(const QByteArray &bytes)
{
    if (!bytes.startsWith("<?xml"))
        return {};
    qsizetype end = bytes.indexOf("?>");
    // A declaration that does not close by offset 1024 is ignored. The empty result then counts as
    // UTF-8 in isUtf8Encoding.
    if (end < 0 || end > 1024)
        return {};
    QByteArray decl = bytes.left(end);
    qsizetype at = decl.indexOf("encoding");
    if (at < 0)
        return {};
    qsizetype q = at + 8;
    while (q < decl.size() && (decl[q] == ' ' || decl[q] == '=' || decl[q] == '\t'))
        ++q;
    if (q >= decl.size() || (decl[q] != '"' && decl[q] != '\''))
        return {};
    qsizetype close = decl.indexOf(decl[q], q + 1);
    if (close < 0)
        return {};
    return decl.mid(q + 1, close - q - 1).trimmed().toLower();
}

bool isUtf8Encoding(const QByteArray &enc)
{
    return enc.isEmpty() || enc == "utf-8" || enc == "utf8" || enc == "us-ascii" || enc == "ascii";
}

} // namespace

bool isUtf8WhenValid(const QByteArray &bytes)
{
    // A UTF-8 mark fails too, because toUtf8Document strips it and so does not return the same
    // bytes.
    return !bytes.startsWith("\xEF\xBB\xBF") && !bytes.startsWith("\xFF\xFE") && !bytes.startsWith("\xFE\xFF")
           && isUtf8Encoding(declaredEncoding(bytes));
}

QByteArray toUtf8Document(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        QByteArray rest = bytes.mid(3);
        if (!isValidUtf8(rest.constData(), rest.size()))
            throw PacketError(QStringLiteral("O pacote de dados começa com a marca UTF-8 mas contém bytes inválidos em UTF-8."));
        return rest;
    }
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringConverter::Utf16);
        // The decoder takes the byte order from the mark. The XML declaration inside the text is
        // not rewritten, so the result must be read as UTF-8 whatever encoding it names.
        QString text = decoder(bytes);
        if (decoder.hasError())
            throw PacketError(QStringLiteral("O pacote de dados em UTF-16 contém bytes inválidos."));
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text.toUtf8();
    }
    const QByteArray enc = declaredEncoding(bytes);
    const bool validUtf8 = isValidUtf8(bytes.constData(), bytes.size());
    if (isUtf8Encoding(enc))
        // Classic readers take text that is not valid UTF-8 as the server's code page.
        return validUtf8 ? bytes : decodeWindows1252(bytes).toUtf8();
    // These declarations are obeyed even when the bytes would pass as UTF-8. They differ in 0x80
    // to 0x9F: 0x80 becomes U+20AC here and U+0080 in Latin-1.
    if (enc == "windows-1252" || enc == "cp1252")
        return decodeWindows1252(bytes).toUtf8();
    if (enc == "iso-8859-1" || enc == "iso8859-1" || enc == "latin1" || enc == "latin-1")
        return QString::fromLatin1(bytes).toUtf8();
    throw PacketError(QStringLiteral("A codificação \"%1\" do pacote de dados não é suportada.")
                          .arg(QString::fromLatin1(enc.left(40))));
}

qsizetype charCount(const QString &value)
{
    // "a" followed by U+1F600 has 3 units, one of them a low surrogate, so the count is 2.
    qsizetype n = value.size();
    for (QChar c : value)
        if (c.isLowSurrogate())
            --n;
    return n;
}

void checkWidth(const QString &fieldName, int width, const QString &value, qsizetype rowNumber)
{
    // There are never more code points than units, so a short value passes uncounted. A width of
    // zero or less means no limit.
    if (width <= 0 || value.size() <= width)
        return;
    const qsizetype n = charCount(value);
    if (n > width)
        throw PacketError(QStringLiteral("O valor do campo %1 na linha %2 tem %3 caracteres; o máximo é %4.")
                              .arg(fieldName).arg(rowNumber).arg(n).arg(width));
}

bool isDefinedRowState(int state)
{
    const int base = state & ~rsDetailUpdates;
    return state >= 0 && (base == rsUnmodified || base == rsOriginal || base == rsDeleted
                          || base == rsInserted || base == rsModified);
}

bool isIntegerText(const QString &text)
{
    bool ok = false;
    const QString t = text.trimmed();
    // Together the two parsers accept -9223372036854775808 to 18446744073709551615. Blank text
    // gives false, so a caller that allows empty values has to test for them first.
    if (t.startsWith(u'-'))
        t.toLongLong(&ok);
    else
        t.toULongLong(&ok);
    return ok;
}

} // namespace packettext

qsizetype packetCharCount(const QString &value) { return packettext::charCount(value); }
