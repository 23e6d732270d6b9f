#include "host/packet/PacketCodec.h"
#include "host/packet/PacketScanner.h"
#include "host/packet/PacketText.h"
#include <QList>
#include <pugixml.hpp>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

QString text(const char *s) { return QString::fromUtf8(s, qsizetype(std::strlen(s))); }

[[noreturn]] void fail(const QString &message) { throw PacketError(message); }

bool isTrue(const pugi::xml_attribute &a)
{
    return a && QByteArray(a.value()).trimmed().toLower() == "true";
}

int parseCount(const char *s, const QString &what)
{
    bool ok = false;
    const int n = QByteArray(s).trimmed().toInt(&ok);
    if (!ok || n < 0)
        fail(QStringLiteral("%1 tem o valor inválido \"%2\".").arg(what, text(s).left(40)));
    return n;
}

int baseState(const PacketRow &row) { return row.rowState & ~rsDetailUpdates; }

PacketParam readParam(const pugi::xml_node &node)
{
    PacketParam p;
    p.name = text(node.attribute("Name").value());
    p.value = text(node.attribute("Value").value());
    p.type = text(node.attribute("Type").value());
    p.roundtrip = QByteArray(node.attribute("Roundtrip").value()).toLower().startsWith('t');
    return p;
}

PacketField readField(const pugi::xml_node &node, qsizetype number)
{
    PacketField f;
    const pugi::xml_attribute attrname = node.attribute("attrname");
    if (!attrname) {
        if (node.attribute("tagname"))
            fail(QStringLiteral("O campo %1 do pacote de dados usa tagname, que não é suportado.")
                     .arg(text(node.attribute("tagname").value())));
        fail(QStringLiteral("O campo %1 do pacote de dados não tem nome (attrname).").arg(number));
    }
    f.name = text(attrname.value());
    if (f.name.isEmpty())
        fail(QStringLiteral("O campo %1 do pacote de dados tem nome vazio.").arg(number));
    f.fieldName = text(node.attribute("fieldname").value());
    if (f.fieldName == f.name)
        f.fieldName.clear();
    const QString typeName = text(node.attribute("fieldtype").value());
    if (typeName.isEmpty())
        fail(QStringLiteral("O campo %1 do pacote de dados não tem tipo (fieldtype).").arg(f.name));
    if (typeName.compare(QLatin1String("nested"), Qt::CaseInsensitive) == 0)
        fail(QStringLiteral("O campo %1 é um conjunto de dados aninhado, que não é suportado.").arg(f.name));
    const auto type = packetFieldTypeFromName(typeName);
    if (!type)
        fail(QStringLiteral("O campo %1 tem o tipo desconhecido \"%2\".").arg(f.name, typeName.left(40)));
    f.type = *type;
    // Lower-case width first, as the Free Pascal reader does; the classic form is upper case.
    pugi::xml_attribute width = node.attribute("width");
    if (!width)
        width = node.attribute("WIDTH");
    if (width)
        f.width = parseCount(width.value(), QStringLiteral("O tamanho (WIDTH) do campo %1").arg(f.name));
    if (const auto decimals = node.attribute("DECIMALS"))
        f.decimals = parseCount(decimals.value(), QStringLiteral("As casas decimais do campo %1").arg(f.name));
    pugi::xml_attribute subtype = node.attribute("SUBTYPE");
    if (!subtype)
        subtype = node.attribute("subtype");
    f.subtype = text(subtype.value());
    f.required = isTrue(node.attribute("required"));
    f.readOnly = isTrue(node.attribute("readonly"));
    f.hidden = isTrue(node.attribute("hidden"));
    f.linkField = isTrue(node.attribute("linkfield"));
    for (const pugi::xml_node &child : node.children("PARAM")) {
        PacketParam p = readParam(child);
        if (p.name == QLatin1String("PROVFLAGS"))
            f.providerFlags = parseCount(child.attribute("Value").value(),
                                         QStringLiteral("As opções de provedor do campo %1").arg(f.name));
        else
            f.params.push_back(std::move(p));
    }
    return f;
}

std::vector<ChangeLogEntry> readChangeLog(const char *s)
{
    const QList<QByteArray> parts = QByteArray(s).simplified().split(' ');
    std::vector<int> numbers;
    for (const QByteArray &part : parts) {
        if (part.isEmpty())
            continue;
        bool ok = false;
        const int n = part.toInt(&ok);
        if (!ok || n < 0)
            fail(QStringLiteral("O registro de alterações (CHANGE_LOG) do pacote contém \"%1\", que não é um número válido.")
                     .arg(QString::fromLatin1(part.left(20))));
        numbers.push_back(n);
    }
    if (numbers.size() % 3 != 0)
        fail(QStringLiteral("O registro de alterações (CHANGE_LOG) do pacote não tem grupos completos de três números."));
    std::vector<ChangeLogEntry> log;
    for (size_t i = 0; i < numbers.size(); i += 3)
        if (numbers[i] != 0) // some writers leave "0 0 8" behind for an inserted-then-deleted record
            log.push_back({numbers[i], numbers[i + 1], numbers[i + 2]});
    return log;
}

void readParams(const pugi::xml_node &node, DataPacket &packet)
{
    for (const pugi::xml_attribute &a : node.attributes()) {
        const char *name = a.name();
        if (std::strcmp(name, "CHANGE_LOG") == 0) {
            packet.changeLog = readChangeLog(a.value());
        } else if (std::strcmp(name, "DATASET_DELTA") == 0) {
            const QByteArray v = QByteArray(a.value()).trimmed();
            packet.isDelta = v.startsWith('T') || v.startsWith('t') || v == "1";
        } else if (std::strcmp(name, "LCID") == 0) {
            packet.lcid = parseCount(a.value(), QStringLiteral("O parâmetro LCID do pacote"));
        } else {
            packet.paramAttributes.emplace_back(text(name), text(a.value()));
        }
    }
    for (const pugi::xml_node &child : node.children("PARAM"))
        packet.params.push_back(readParam(child));
}

// What a row needs of each field, by ROW attribute name; rows usually list columns in field
// order, so the next index is tried first.
class ColumnLookup {
public:
    struct Column {
        std::string name;
        bool string;
        bool integer;
        int width;
    };

    explicit ColumnLookup(const std::vector<PacketField> &fields)
    {
        for (const PacketField &f : fields)
            columns_.push_back({f.name.toStdString(), isStringFieldType(f.type), isIntegerFieldType(f.type), f.width});
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const Column &c : columns_)
            out.push_back(c.name);
        return out;
    }
    const Column &column(int c) const { return columns_[size_t(c)]; }
    void startRow() { next_ = 0; }
    int find(const char *name, size_t length)
    {
        const size_t n = columns_.size();
        for (size_t i = next_; i < n; ++i)
            if (sameName(columns_[i].name, name, length))
                return found(i);
        for (size_t i = 0; i < next_ && i < n; ++i)
            if (sameName(columns_[i].name, name, length))
                return found(i);
        return -1;
    }

private:
    int found(size_t i)
    {
        next_ = i + 1;
        return int(i);
    }

    static bool sameName(const std::string &a, const char *b, size_t length)
    {
        return a.size() == length && packetscan::sameBytes(a.data(), b, length);
    }

    std::vector<Column> columns_;
    size_t next_ = 0;
};

// Decodes well-formed UTF-8 of the Basic Multilingual Plane (no BOM) into dst and returns the
// end; nullptr for anything else, which is left to QString::fromUtf8. Runs of ASCII go sixteen
// bytes at a time, reading up to 15 bytes past the value when overRead and writing past its end
// only below dstLimit.
char16_t *decodeBmpUtf8(const unsigned char *s, size_t len, char16_t *dst, const char16_t *dstLimit, bool overRead)
{
    const unsigned char *end = s + len;
    if (len >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF)
        return nullptr; // fromUtf8 drops a leading BOM
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
#else
    (void)dstLimit;
    (void)overRead;
#endif
    while (s < end) {
#ifdef __SSE2__
        if ((end - s >= 16 || overRead) && dstLimit - dst >= 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_unpacklo_epi8(x, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 8), _mm_unpackhi_epi8(x, zero));
            const unsigned high = unsigned(_mm_movemask_epi8(x));
            const ptrdiff_t ascii = high ? __builtin_ctz(high) : 16; // bytes before the first non-ASCII one
            if (ascii >= end - s)
                return dst + (end - s);
            s += ascii;
            dst += ascii;
            if (ascii == 16)
                continue;
        }
#endif
        const unsigned c = *s;
        if (c < 0x80) {
            *dst++ = char16_t(c);
            ++s;
        } else if (c >= 0xC2 && c <= 0xDF && end - s >= 2 && (s[1] & 0xC0) == 0x80) {
            *dst++ = char16_t(((c & 0x1F) << 6) | (s[1] & 0x3F));
            s += 2;
        } else if (c >= 0xE0 && c <= 0xEF && end - s >= 3 && (s[1] & 0xC0) == 0x80 && (s[2] & 0xC0) == 0x80) {
            const unsigned cp = ((c & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F);
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))
                return nullptr;
            *dst++ = char16_t(cp);
            s += 3;
        } else {
            return nullptr;
        }
    }
    return dst;
}

// Bytes the scanner left unchecked must be UTF-8; a fault sends the document back to the rules
// of its encoding.
void checkUtf8(const char *text, size_t len, bool unchecked)
{
    if (unchecked && !packettext::isValidUtf8(text, qsizetype(len)))
        fail(QStringLiteral("O pacote de dados não está em UTF-8."));
}

QString checkedUtf8(const char *text, size_t len, bool unchecked)
{
    checkUtf8(text, len, unchecked);
    return QString::fromUtf8(text, qsizetype(len));
}

// Storage shared by the string values of consecutive rows: each QString refers to its own
// '\0'-terminated slice of a block and holds one reference to it, so a block goes with the last
// of its values (a few kilobytes at most), and writing to a value detaches it as for any shared
// string. The references are counted without atomics: no value has left the reader yet.
class TextBlocks {
public:
    TextBlocks() = default;
    TextBlocks(const TextBlocks &) = delete;
    TextBlocks &operator=(const TextBlocks &) = delete;
    ~TextBlocks() { release(); }

    // Room for units more; returns where to write, valid up to limit().
    char16_t *reserve(qsizetype units)
    {
        if (limit_ - next_ < units) {
            release();
            auto [header, block] = QTypedArrayData<char16_t>::allocate(std::max(units, kBlockUnits));
            if (!header)
                throw std::bad_alloc();
            header_ = header; // its one reference is the reader's, dropped by release()
            next_ = block;
            limit_ = block + header->allocatedCapacity();
        }
        return next_;
    }
    const char16_t *limit() const { return limit_; }
    // The value [begin, end) written at the reserved place; end is overwritten by its '\0'.
    QString take(char16_t *begin, char16_t *end)
    {
        *end = u'\0';
        next_ = end + 1;
        header_->ref_.storeRelaxed(header_->ref_.loadRelaxed() + 1);
        return QString(QString::DataPointer(header_, begin, end - begin));
    }

private:
    static constexpr qsizetype kBlockUnits = 2048;

    void release()
    {
        if (header_ && !header_->deref())
            QTypedArrayData<char16_t>::deallocate(header_);
        header_ = nullptr;
        next_ = limit_ = nullptr;
    }

    QTypedArrayData<char16_t> *header_ = nullptr;
    char16_t *next_ = nullptr;
    char16_t *limit_ = nullptr;
};

// A string value of a row not yet turned into a QString.
struct PendingValue {
    size_t column;
    const char *text;
    size_t len;
    qsizetype checkWidth; // the field's width when len is above it (so it may be too long); else 0
    bool inDocument;
    bool uncheckedUtf8;
};

using packetscan::RowAttribute;

// Turns the attributes of each ROW into a PacketRow, with what one read shares between rows.
class RowReader {
public:
    // lateWidth: the width of strings is checked once they are built, so a fault found there
    // may not be the row's first (for the scanner, whose faults send the document to the DOM).
    RowReader(const std::vector<PacketField> &fields, bool lateWidth)
        : lookup_(fields), seen_(fields.size()), lateWidth_(lateWidth)
    {
    }

    std::vector<std::string> columnNames() const { return lookup_.names(); }

    // Fills row (new) from the attributes: checks every attribute in document order (so the first
    // fault is the one reported), then builds the string values of the row.
    void read(const std::vector<RowAttribute> &attributes, qsizetype number, PacketRow &row)
    {
        row.values.resize(seen_.size());
        lookup_.startRow();
        pending_.clear();
        pendingUnits_ = 0;
        std::fill(seen_.begin(), seen_.end(), 0);
        for (const RowAttribute &a : attributes) {
            const char *raw = a.value;
            const size_t len = a.valueLength;
            if (a.nameLength == 8 && std::memcmp(a.name, "RowState", 8) == 0) {
                bool ok = false;
                row.rowState = QByteArray(raw, qsizetype(len)).trimmed().toInt(&ok);
                if (!ok || !packettext::isDefinedRowState(row.rowState))
                    fail(QStringLiteral("A linha %1 tem um RowState inválido (\"%2\").").arg(number)
                             .arg(QString::fromUtf8(raw, qsizetype(len)).left(20)));
                continue;
            }
            const int c = a.expected != RowAttribute::kNotLookedUp ? a.expected : lookup_.find(a.name, a.nameLength);
            if (c < 0) {
                checkUtf8(raw, len, a.uncheckedUtf8);
                continue; // columns the packet does not declare are ignored
            }
            const ColumnLookup::Column &f = lookup_.column(c);
            if (seen_[size_t(c)])
                fail(QStringLiteral("A linha %1 traz o campo %2 duas vezes.").arg(number).arg(QString::fromStdString(f.name)));
            seen_[size_t(c)] = 1;
            // A string no longer in UTF-8 bytes than its width cannot be too long in characters.
            if (f.string && len > 0 && (lateWidth_ || f.width <= 0 || len <= size_t(f.width))) {
                const qsizetype checkWidth = f.width > 0 && len > size_t(f.width) ? f.width : 0;
                pending_.push_back({size_t(c), raw, len, checkWidth, a.inDocument, a.uncheckedUtf8});
                pendingUnits_ += qsizetype(len) + 1; // UTF-16 never needs more units than UTF-8 has bytes
                continue;
            }
            if (f.string && len == 0) {
                row.values[size_t(c)] = emptyText_;
                continue;
            }
            QString value = checkedUtf8(raw, len, a.uncheckedUtf8);
            if (f.string) {
                if (f.width > 0 && value.size() > f.width)
                    packettext::checkWidth(QString::fromStdString(f.name), f.width, value, number);
            } else if (value.isEmpty()) {
                continue; // an empty non-string value is NULL
            } else if (f.integer && !packettext::isIntegerText(value)) {
                fail(QStringLiteral("O valor \"%1\" do campo %2 na linha %3 não é um número inteiro.")
                         .arg(value.left(40), QString::fromStdString(f.name)).arg(number));
            }
            row.values[size_t(c)] = std::move(value);
        }
        if (storeStrings(row))
            for (const PendingValue &v : pending_) // one is too long: the message names the first
                if (v.checkWidth)
                    packettext::checkWidth(QString::fromStdString(lookup_.column(int(v.column)).name), int(v.checkWidth),
                                           *row.values[v.column], number);
    }

private:
    // Whether a value longer in UTF-16 than checkWidth was met.
    bool storeStrings(PacketRow &row)
    {
        if (pending_.empty())
            return false;
        char16_t *out = texts_.reserve(pendingUnits_);
        bool left = false;
        bool tooWide = false;
        for (PendingValue &v : pending_) {
            char16_t *end = decodeBmpUtf8(reinterpret_cast<const unsigned char *>(v.text), v.len, out,
                                          texts_.limit(), v.inDocument);
            if (!end) {
                left = true;
                continue;
            }
            tooWide = tooWide || (v.checkWidth && end - out > v.checkWidth);
            row.values[v.column] = texts_.take(out, end);
            out = end + 1;
            v.text = nullptr;
        }
        if (left)
            for (const PendingValue &v : pending_)
                if (v.text) {
                    row.values[v.column] = checkedUtf8(v.text, v.len, v.uncheckedUtf8);
                    tooWide = tooWide || (v.checkWidth && row.values[v.column]->size() > v.checkWidth);
                }
        return tooWide;
    }

    const QString emptyText_ = QString::fromUtf8("", 0); // what an empty value always reads as
    ColumnLookup lookup_;
    std::vector<PendingValue> pending_;
    qsizetype pendingUnits_ = 0;
    std::vector<char> seen_;
    TextBlocks texts_;
    bool lateWidth_;
};

void domAttributes(const pugi::xml_node &node, std::vector<RowAttribute> &attributes)
{
    attributes.clear();
    for (const pugi::xml_attribute &a : node.attributes())
        attributes.push_back({a.name(), std::strlen(a.name()), a.value(), std::strlen(a.value())});
}

// Pairs every modified row with its original: through the change log when there is
// one, otherwise the original must come right before. Nothing may stay unpaired.
void pairOriginals(DataPacket &packet)
{
    auto &rows = packet.rows;
    const int n = int(rows.size());
    std::vector<bool> claimed(rows.size(), false);
    for (const ChangeLogEntry &e : packet.changeLog) {
        if (e.current < 1 || e.current > n || e.original > n)
            fail(QStringLiteral("O registro de alterações (CHANGE_LOG) aponta para a linha %1, que não existe.")
                     .arg(e.current > n || e.current < 1 ? e.current : e.original));
        PacketRow &cur = rows[size_t(e.current - 1)];
        const int state = baseState(cur);
        switch (e.kind) {
        case rsInserted:
        case rsDeleted:
            if (state != e.kind)
                fail(QStringLiteral("O registro de alterações não corresponde ao RowState da linha %1.").arg(e.current));
            break;
        case rsModified: {
            if (state != rsModified || e.original < 1 || baseState(rows[size_t(e.original - 1)]) != rsOriginal
                || claimed[size_t(e.original - 1)])
                fail(QStringLiteral("A linha modificada %1 não tem a sua linha original.").arg(e.current));
            cur.originalIndex = e.original - 1;
            claimed[size_t(e.original - 1)] = true;
            break;
        }
        case rsDetailUpdates:
            break;
        default:
            fail(QStringLiteral("O registro de alterações (CHANGE_LOG) tem o tipo de alteração inválido %1.").arg(e.kind));
        }
    }
    for (int r = 0; r < n; ++r) {
        PacketRow &row = rows[size_t(r)];
        if (baseState(row) != rsModified || row.originalIndex >= 0)
            continue;
        if (r == 0 || baseState(rows[size_t(r - 1)]) != rsOriginal || claimed[size_t(r - 1)])
            fail(QStringLiteral("A linha modificada %1 não tem a sua linha original.").arg(r + 1));
        row.originalIndex = r - 1;
        claimed[size_t(r - 1)] = true;
    }
    for (int r = 0; r < n; ++r)
        if (baseState(rows[size_t(r)]) == rsOriginal && !claimed[size_t(r)])
            fail(QStringLiteral("A linha original %1 não tem a sua linha modificada.").arg(r + 1));
}

QString parseFailure(pugi::xml_parse_status status)
{
    switch (status) {
    case pugi::status_unrecognized_tag: return QStringLiteral("marcação não reconhecida");
    case pugi::status_bad_pi: return QStringLiteral("declaração ou instrução de processamento inválida");
    case pugi::status_bad_comment: return QStringLiteral("comentário inválido");
    case pugi::status_bad_cdata: return QStringLiteral("seção CDATA inválida");
    case pugi::status_bad_doctype: return QStringLiteral("declaração de tipo de documento inválida");
    case pugi::status_bad_pcdata: return QStringLiteral("texto inválido");
    case pugi::status_bad_start_element: return QStringLiteral("marca de início inválida");
    case pugi::status_bad_attribute: return QStringLiteral("atributo inválido");
    case pugi::status_bad_end_element: return QStringLiteral("marca de fim inválida");
    case pugi::status_end_element_mismatch: return QStringLiteral("elemento sem a marca de fim correspondente");
    case pugi::status_append_invalid_root: case pugi::status_no_document_element:
        return QStringLiteral("documento sem elemento raiz");
    default: return QStringLiteral("erro de leitura");
    }
}

pugi::xml_node requiredChild(const pugi::xml_node &parent, const char *name)
{
    pugi::xml_node node = parent.child(name);
    if (!node)
        fail(QStringLiteral("O pacote de dados não tem o elemento %1.").arg(QLatin1String(name)));
    return node;
}

void checkSize(qsizetype size, const PacketReadOptions &options)
{
    if (size > options.maxBytes)
        fail(QStringLiteral("O pacote de dados tem %1 bytes, acima do limite de %2 bytes.")
                 .arg(size).arg(options.maxBytes));
}

constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_doctype;

void parseDocument(pugi::xml_document &doc, const char *data, size_t size)
{
    const pugi::xml_parse_result result = doc.load_buffer(data, size, kParseFlags, pugi::encoding_utf8);
    if (!result)
        fail(QStringLiteral("O pacote de dados não é um XML válido: %1 (posição %2).")
                 .arg(parseFailure(result.status))
                 .arg(qlonglong(result.offset)));
}

// Everything but the rows: fields and parameters into packet; returns the ROWDATA element.
pugi::xml_node readHeader(const pugi::xml_document &doc, DataPacket &packet)
{
    for (const pugi::xml_node &node : doc.children())
        if (node.type() == pugi::node_doctype)
            fail(QStringLiteral("O pacote de dados traz uma declaração de tipo de documento (DTD), que não é aceita."));

    const pugi::xml_node root = doc.document_element();
    if (std::strcmp(root.name(), "DATAPACKET") != 0)
        fail(QStringLiteral("O documento não é um pacote de dados (falta o elemento DATAPACKET)."));
    const pugi::xml_node metadata = requiredChild(root, "METADATA");
    const pugi::xml_node fields = requiredChild(metadata, "FIELDS");
    const pugi::xml_node rowdata = requiredChild(root, "ROWDATA");

    qsizetype number = 0;
    for (const pugi::xml_node &node : fields.children("FIELD")) {
        PacketField f = readField(node, ++number);
        for (const PacketField &g : packet.fields)
            if (g.name == f.name)
                fail(QStringLiteral("O campo %1 aparece duas vezes no pacote de dados.").arg(f.name));
        packet.fields.push_back(std::move(f));
    }
    if (const pugi::xml_node params = metadata.child("PARAMS"))
        readParams(params, packet);
    return rowdata;
}

// The whole document through the DOM.
DataPacket readDom(const QByteArray &utf8, PacketRowSink *sink)
{
    pugi::xml_document doc;
    parseDocument(doc, utf8.constData(), size_t(utf8.size()));
    DataPacket packet;
    const pugi::xml_node rowdata = readHeader(doc, packet);

    RowReader reader(packet.fields, false);
    std::vector<RowAttribute> attributes;
    size_t rowCount = 0;
    for (const pugi::xml_node &node : rowdata.children())
        rowCount += node.type() == pugi::node_element;
    packet.rows.reserve(rowCount);
    if (sink)
        sink->restart(rowCount);
    qsizetype number = 0;
    for (const pugi::xml_node &node : rowdata.children()) {
        if (node.type() != pugi::node_element)
            continue;
        if (std::strcmp(node.name(), "ROW") != 0)
            fail(QStringLiteral("O elemento %1 não é esperado em ROWDATA.").arg(text(node.name()).left(40)));
        domAttributes(node, attributes);
        reader.read(attributes, ++number, packet.rows.emplace_back());
        if (sink)
            sink->row(packet.rows.back());
    }
    pairOriginals(packet);
    return packet;
}

// A plain document: the DOM of everything but the rows, and the rows read from the bytes.
// nullopt for anything else and for any fault, which readDom then reports in its own words.
// Bytes not yet known to be UTF-8 give nullopt too when they are not.
std::optional<DataPacket> readScanned(const QByteArray &utf8, bool checkUtf8, PacketRowSink *sink)
{
    const auto section = packetscan::findRowSection(utf8.constData(), size_t(utf8.size()));
    if (!section)
        return std::nullopt;
    try {
        QByteArray skeleton;
        skeleton.reserve(utf8.size() - qsizetype(section->end - section->begin));
        skeleton.append(utf8.constData(), qsizetype(section->begin));
        skeleton.append(utf8.constData() + section->end, utf8.size() - qsizetype(section->end));
        if (checkUtf8 && !packettext::isValidUtf8(skeleton.constData(), skeleton.size()))
            return std::nullopt; // the scanner checks the rows
        pugi::xml_document doc;
        parseDocument(doc, skeleton.constData(), size_t(skeleton.size()));
        DataPacket packet;
        if (readHeader(doc, packet).first_child())
            return std::nullopt;

        packetscan::RowScanner scanner(utf8.constData() + section->begin, utf8.constData() + section->end,
                                       utf8.constData() + utf8.size());
        RowReader reader(packet.fields, true);
        scanner.expectNames(reader.columnNames());
        std::vector<RowAttribute> attributes;
        packet.rows.reserve(scanner.rowsLeft());
        if (sink)
            sink->restart(scanner.rowsLeft());
        qsizetype number = 0;
        while (scanner.next(attributes)) {
            reader.read(attributes, ++number, packet.rows.emplace_back());
            if (sink)
                sink->row(packet.rows.back());
        }
        if (scanner.failed())
            return std::nullopt;
        pairOriginals(packet);
        return packet;
    } catch (const PacketError &) {
        return std::nullopt;
    }
}

void checkNotEmpty(const QByteArray &bytes)
{
    if (bytes.trimmed().isEmpty())
        fail(QStringLiteral("O pacote de dados está vazio."));
}

DataPacket readUtf8Document(const QByteArray &utf8, const PacketReadOptions &options)
{
    checkNotEmpty(utf8);
    if (options.scanRows)
        if (std::optional<DataPacket> packet = readScanned(utf8, false, options.rows))
            return std::move(*packet);
    return readDom(utf8, options.rows);
}

} // namespace

DataPacket readPacket(const QByteArray &bytes, const PacketReadOptions &options)
{
    checkSize(bytes.size(), options);
    // A document read as it is when valid UTF-8 is scanned before that is known: the scan checks
    // it on the way, instead of a pass of its own over every byte.
    if (options.scanRows && packettext::isUtf8WhenValid(bytes)) {
        checkNotEmpty(bytes);
        if (std::optional<DataPacket> packet = readScanned(bytes, true, options.rows))
            return std::move(*packet);
        if (packettext::isValidUtf8(bytes.constData(), bytes.size()))
            return readDom(bytes, options.rows); // the same bytes would not scan a second time
    }
    return readUtf8Document(packettext::toUtf8Document(bytes), options);
}

// Text is already decoded: a declared encoding no longer describes its bytes.
DataPacket readPacket(const QString &xml, const PacketReadOptions &options)
{
    checkSize(xml.size(), options);
    QByteArray utf8 = xml.toUtf8();
    if (utf8.startsWith("\xEF\xBB\xBF"))
        utf8.remove(0, 3);
    checkSize(utf8.size(), options);
    return readUtf8Document(utf8, options);
}
