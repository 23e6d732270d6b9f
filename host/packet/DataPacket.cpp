/*
 * Translates packet field types to and from their XML names, sorts them into string and integer
 * kinds, and finds a packet's fields by name. Both translations search kTypeNames, so a new enum
 * value needs an entry there: without one it is written as an empty name and not recognised on
 * reading.
 */
#include "host/packet/DataPacket.h"

namespace {
struct TypeName {
    PacketFieldType type;
    const char *name;
};
// Spelling of the classic writer; look-up is case-insensitive.
constexpr TypeName kTypeNames[] = {
    {PacketFieldType::String, "string"},       {PacketFieldType::StringUni, "string.uni"},
    {PacketFieldType::I1, "i1"},               {PacketFieldType::I2, "i2"},
    {PacketFieldType::I4, "i4"},               {PacketFieldType::I8, "i8"},
    {PacketFieldType::UI1, "ui1"},             {PacketFieldType::UI2, "ui2"},
    {PacketFieldType::UI4, "ui4"},             {PacketFieldType::UI8, "ui8"},
    {PacketFieldType::R4, "r4"},               {PacketFieldType::R8, "r8"},
    {PacketFieldType::R10, "r10"},             {PacketFieldType::Fixed, "fixed"},
    {PacketFieldType::FixedFMT, "fixedFMT"},   {PacketFieldType::Boolean, "boolean"},
    {PacketFieldType::Date, "date"},           {PacketFieldType::Time, "time"},
    {PacketFieldType::DateTime, "dateTime"},   {PacketFieldType::SQLDateTime, "SQLdateTime"},
    {PacketFieldType::SQLDateTimeOffset, "SQLdateTimeOffset"},
    {PacketFieldType::BinHex, "bin.hex"},
};
} // namespace

// The pointer refers to a string literal, so it stays valid and must not be freed; it is never
// null.
const char *packetFieldTypeLatin1(PacketFieldType type)
{
    for (const auto &t : kTypeNames)
        if (t.type == type)
            return t.name;
    return "";
}

QString packetFieldTypeName(PacketFieldType type)
{
    return QString::fromLatin1(packetFieldTypeLatin1(type));
}

// Whole names are compared, so "STRING.UNI" finds StringUni and is not taken for "string".
std::optional<PacketFieldType> packetFieldTypeFromName(const QString &name)
{
    for (const auto &t : kTypeNames)
        if (name.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return t.type;
    return std::nullopt;
}

bool isStringFieldType(PacketFieldType type)
{
    return type == PacketFieldType::String || type == PacketFieldType::StringUni;
}

bool isIntegerFieldType(PacketFieldType type)
{
    switch (type) {
    case PacketFieldType::I1: case PacketFieldType::I2: case PacketFieldType::I4: case PacketFieldType::I8:
    case PacketFieldType::UI1: case PacketFieldType::UI2: case PacketFieldType::UI4: case PacketFieldType::UI8:
        return true;
    default:
        return false;
    }
}

// Two passes let an attrname win over a logical name found earlier. With field 0 named "A"
// (logical "B") and field 1 named "B", looking up "B" gives 1. Case matters in both passes.
int DataPacket::fieldIndex(const QString &name) const
{
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name == name)
            return int(i);
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].logicalName() == name)
            return int(i);
    return -1;
}
