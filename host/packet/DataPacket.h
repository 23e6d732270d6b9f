#pragma once
// In-memory form of an XML data packet: field descriptions, rows with their RowState,
// and the change log triplets. Values keep their packet text; NULL (absent attribute)
// is std::nullopt and distinct from the empty string.
#include <QString>
#include <optional>
#include <vector>

enum class PacketFieldType {
    String, StringUni,
    I1, I2, I4, I8, UI1, UI2, UI4, UI8,
    R4, R8, R10, Fixed, FixedFMT,
    Boolean, Date, Time, DateTime, SQLDateTime, SQLDateTimeOffset,
    BinHex,
};

// Type name as written in `fieldtype` ("string", "i4", "dateTime", ...).
QString packetFieldTypeName(PacketFieldType type);
const char *packetFieldTypeLatin1(PacketFieldType type); // the same name, without allocating
// Case-insensitive look-up of a `fieldtype` name; nullopt when unknown.
std::optional<PacketFieldType> packetFieldTypeFromName(const QString &name);
bool isStringFieldType(PacketFieldType type);  // string, string.uni
bool isIntegerFieldType(PacketFieldType type); // i1..i8, ui1..ui8

// RowState bits of a row.
enum PacketRowState : int {
    rsUnmodified = 0,
    rsOriginal = 1,     // original values of a modified record (followed by its rsModified row)
    rsDeleted = 2,      // values the deleted record had when loaded
    rsInserted = 4,     // all values of a new record
    rsModified = 8,     // new values of a modified record
    rsDetailUpdates = 64,
};

// A <PARAM Name= Value= Type= Roundtrip=/> child of FIELD or PARAMS.
struct PacketParam {
    QString name;
    QString value;
    QString type; // empty = string
    bool roundtrip = false;
};

struct PacketField {
    QString name;      // attrname: the ROW attribute that holds the value
    QString fieldName; // optional logical name (fieldname); empty = same as name
    PacketFieldType type = PacketFieldType::String;
    int width = 0;     // string: maximum length in characters (0 = not given); fixed: precision
    int decimals = -1; // DECIMALS of fixed types (-1 = not given)
    QString subtype;   // SUBTYPE (FixedChar, Money, Text, ...)
    bool required = false;
    bool readOnly = false;
    bool hidden = false;
    bool linkField = false;
    std::optional<int> providerFlags;  // PROVFLAGS parameter (bit set, see TProviderFlag)
    std::vector<PacketParam> params;   // other FIELD parameters, kept for round trips

    QString logicalName() const { return fieldName.isEmpty() ? name : fieldName; }
};

struct PacketRow {
    int rowState = rsUnmodified;
    // One entry per field, in field order. In a delta, an absent column of an
    // rsModified row means "not changed"; everywhere else it means NULL.
    std::vector<std::optional<QString>> values;
    // Set by the reader for rsModified rows: index (0-based) of the row holding the
    // original values. Ignored by the writer, which requires the original right before.
    int originalIndex = -1;
};

// One change, as CHANGE_LOG stores it: 1-based ROW positions, 0 = none.
struct ChangeLogEntry {
    int current = 0;
    int original = 0;
    int kind = 0; // rsInserted, rsDeleted, rsModified or rsDetailUpdates
    bool operator==(const ChangeLogEntry &) const = default;
};

struct DataPacket {
    std::vector<PacketField> fields;
    std::vector<PacketRow> rows;
    // Change log of a non-delta packet, in the order the changes were made. The reader
    // drops triplets whose current row is 0 (written by some producers after an
    // inserted-then-deleted record).
    std::vector<ChangeLogEntry> changeLog;
    bool isDelta = false;               // PARAMS DATASET_DELTA
    std::optional<int> lcid;            // PARAMS LCID
    std::vector<std::pair<QString, QString>> paramAttributes; // other PARAMS attributes
    std::vector<PacketParam> params;    // PARAM children of PARAMS

    int fieldIndex(const QString &name) const; // by attrname or logical name; -1 if absent
};
