#include "host/packet/PacketCodec.h"
#include "host/packet/PacketText.h"
#include <charconv>
#include <string>

namespace {

void appendNumber(std::string &out, long long n)
{
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, r.ptr);
}

void appendCharRef(std::string &out, unsigned cp)
{
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, cp);
    out += "&#";
    for (auto len = r.ptr - buf; len < 3; ++len) // three digits at least, as the classic writer
        out += '0';
    out.append(buf, r.ptr);
    out += ';';
}

void appendUtf8(std::string &out, unsigned cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

[[noreturn]] void badCharacter(const QString &where, unsigned cp)
{
    throw PacketError(QStringLiteral("%1 contém um caractere que não pode ser gravado no pacote de dados (U+%2).")
                          .arg(where)
                          .arg(cp, 4, 16, QLatin1Char('0')));
}

// Escapes as the classic writer does, so both strict XML readers and the classic
// tag scanner (which stops at a raw '>') read the value back unchanged.
void appendEscaped(std::string &out, const QString &value, bool referenceNonAscii, const QString &where)
{
    const qsizetype n = value.size();
    const QChar *s = value.constData();
    for (qsizetype i = 0; i < n; ++i) {
        unsigned cp = s[i].unicode();
        if (s[i].isHighSurrogate() && i + 1 < n && s[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(s[i], s[i + 1]);
            ++i;
        } else if (s[i].isSurrogate() || cp == 0xFFFE || cp == 0xFFFF) {
            badCharacter(where, cp);
        }
        switch (cp) {
        case '<': out += "&lt;"; continue;
        case '>': out += "&gt;"; continue;
        case '"': out += "&quot;"; continue;
        case '&': out += "&amp;"; continue;
        case '\'': out += "&apos;"; continue;
        case '\r': case '\n': case '\t': case '\\': appendCharRef(out, cp); continue;
        default: break;
        }
        if (cp < 0x20)
            badCharacter(where, cp); // not representable in XML 1.0, not even as a reference
        if (cp >= 0x80 && referenceNonAscii)
            appendCharRef(out, cp);
        else
            appendUtf8(out, cp);
    }
}

void appendAttribute(std::string &out, const char *name, const QString &value, const QString &where)
{
    out += ' ';
    out += name;
    out += "=\"";
    appendEscaped(out, value, false, where);
    out += '"';
}

bool isXmlNameChar(QChar c, bool first)
{
    if (c.isLetter() || c == u'_')
        return true;
    return !first && (c.isDigit() || c == u'.' || c == u'-');
}

void checkFieldName(const QString &name, const QString &what)
{
    bool ok = !name.isEmpty() && name != QLatin1String("RowState") && !name.contains(u':');
    for (qsizetype i = 0; ok && i < name.size(); ++i)
        ok = isXmlNameChar(name[i], i == 0);
    if (!ok)
        throw PacketError(QStringLiteral("O nome de campo \"%1\" (%2) não pode ser gravado no pacote de dados.")
                              .arg(name, what));
}

void writeParam(std::string &out, const PacketParam &p, const QString &where)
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

void writeFields(std::string &out, const DataPacket &packet)
{
    out += "<FIELDS>";
    for (size_t i = 0; i < packet.fields.size(); ++i) {
        const PacketField &f = packet.fields[i];
        const QString where = QStringLiteral("A descrição do campo %1").arg(f.name);
        checkFieldName(f.name, QStringLiteral("attrname"));
        for (size_t j = 0; j < i; ++j)
            if (packet.fields[j].name == f.name)
                throw PacketError(QStringLiteral("O campo %1 aparece duas vezes no pacote de dados.").arg(f.name));
        out += "<FIELD";
        appendAttribute(out, "attrname", f.name, where);
        if (!f.fieldName.isEmpty() && f.fieldName != f.name)
            appendAttribute(out, "fieldname", f.fieldName, where);
        out += " fieldtype=\"";
        out += packetFieldTypeName(f.type).toStdString();
        out += '"';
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
        if (f.providerFlags)
            writeParam(out, {QStringLiteral("PROVFLAGS"), QString::number(*f.providerFlags), QStringLiteral("i4"), false}, where);
        for (const PacketParam &p : f.params)
            writeParam(out, p, where);
        out += "</FIELD>";
    }
    out += "</FIELDS>";
}

void writeParams(std::string &out, const DataPacket &packet)
{
    const QString where = QStringLiteral("Os parâmetros do pacote");
    out += "<PARAMS";
    if (packet.isDelta)
        out += " DATASET_DELTA=\"TRUE\"";
    if (!packet.changeLog.empty()) {
        if (packet.isDelta)
            throw PacketError(QStringLiteral("Um delta não pode levar o registro de alterações (CHANGE_LOG)."));
        const auto rows = long(packet.rows.size());
        out += " CHANGE_LOG=\"";
        bool first = true;
        for (const ChangeLogEntry &e : packet.changeLog) {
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
        out += name.toStdString();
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

void checkRowStates(const DataPacket &packet)
{
    const auto &rows = packet.rows;
    for (size_t r = 0; r < rows.size(); ++r) {
        const int state = rows[r].rowState;
        if (!packettext::isDefinedRowState(state))
            throw PacketError(QStringLiteral("A linha %1 tem um RowState inválido (%2).").arg(r + 1).arg(state));
        const int base = state & ~rsDetailUpdates;
        if (base == rsModified && (r == 0 || (rows[r - 1].rowState & ~rsDetailUpdates) != rsOriginal))
            throw PacketError(QStringLiteral("A linha modificada %1 não vem logo depois da sua linha original.").arg(r + 1));
        if (base == rsOriginal && (r + 1 == rows.size() || (rows[r + 1].rowState & ~rsDetailUpdates) != rsModified))
            throw PacketError(QStringLiteral("A linha original %1 não é seguida da sua linha modificada.").arg(r + 1));
    }
}

void writeRows(std::string &out, const DataPacket &packet)
{
    checkRowStates(packet);
    out += "<ROWDATA>";
    std::vector<std::string> names; // attrnames as UTF-8, converted once
    names.reserve(packet.fields.size());
    for (const PacketField &f : packet.fields)
        names.push_back(f.name.toStdString());
    for (size_t r = 0; r < packet.rows.size(); ++r) {
        const PacketRow &row = packet.rows[r];
        if (row.values.size() != packet.fields.size())
            throw PacketError(QStringLiteral("A linha %1 tem %2 valores para %3 campos.")
                                  .arg(r + 1).arg(row.values.size()).arg(packet.fields.size()));
        out += "<ROW";
        if (row.rowState != rsUnmodified) {
            out += " RowState=\"";
            appendNumber(out, row.rowState);
            out += '"';
        }
        for (size_t c = 0; c < names.size(); ++c) {
            const auto &value = row.values[c];
            if (!value)
                continue;
            const PacketField &f = packet.fields[c];
            if (isStringFieldType(f.type))
                packettext::checkWidth(f.name, f.width, *value, qsizetype(r + 1));
            else if (isIntegerFieldType(f.type) && !value->isEmpty() && !packettext::isIntegerText(*value))
                throw PacketError(QStringLiteral("O valor \"%1\" do campo %2 na linha %3 não é um número inteiro.")
                                      .arg(value->left(40), f.name).arg(r + 1));
            out += ' ';
            out += names[c];
            out += "=\"";
            appendEscaped(out, *value, f.type == PacketFieldType::StringUni,
                          QStringLiteral("O valor do campo %1 na linha %2").arg(f.name).arg(r + 1));
            out += '"';
        }
        out += "/>";
    }
    out += "</ROWDATA>";
}

} // namespace

QByteArray writePacket(const DataPacket &packet)
{
    std::string out;
    out.reserve(256 + packet.fields.size() * 64 + packet.rows.size() * (packet.fields.size() * 24 + 16));
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA>";
    writeFields(out, packet);
    writeParams(out, packet);
    out += "</METADATA>";
    writeRows(out, packet);
    out += "</DATAPACKET>";
    return QByteArray(out.data(), qsizetype(out.size()));
}
