#include "server/module/ResultPacket.h"

#include "host/packet/PacketCodec.h"
#include "server/db/SqlFailure.h"

#include <QVariant>
#include <algorithm>

namespace appserver {

namespace {

// Length of the value in UTF-8 bytes, without converting it.
int utf8Length(const QString &value)
{
    int bytes = 0;
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : QChar::isSurrogate(u) ? 2 : 3;
    }
    return bytes;
}

} // namespace

ResultPacket::ResultPacket(std::initializer_list<FieldDef> fields)
{
    for (const FieldDef &def : fields) {
        PacketField field;
        field.name = QString::fromLatin1(def.name);
        field.type = PacketFieldType::String;
        field.width = def.width;
        if (def.fixedChar)
            field.subtype = QStringLiteral("FixedChar");
        packet_.fields.push_back(std::move(field));
    }
}

void ResultPacket::appendRows(QSqlQuery &query)
{
    const size_t columns = packet_.fields.size();
    while (query.next()) {
        PacketRow row;
        row.values.reserve(columns);
        for (size_t i = 0; i < columns; ++i) {
            const QVariant value = query.value(static_cast<int>(i));
            if (value.isNull())
                row.values.emplace_back(std::nullopt);
            else
                row.values.emplace_back(value.toString());
        }
        packet_.rows.push_back(std::move(row));
    }
    if (query.lastError().isValid())
        throw SqlFailure(query.lastError(), "fetch");
}

void ResultPacket::appendRow(std::vector<std::optional<QString>> values)
{
    PacketRow row;
    row.values = std::move(values);
    packet_.rows.push_back(std::move(row));
}

std::string ResultPacket::toXml()
{
    // Database columns may be wider than the client's display sizes: widen, never cut. In UTF-8
    // bytes, which is never less than the characters: readers that count WIDTH in bytes of the
    // document (as the classic format's single-byte strings did) keep every value whole too.
    for (size_t i = 0; i < packet_.fields.size(); ++i) {
        int width = packet_.fields[i].width;
        for (const PacketRow &row : packet_.rows)
            if (const auto &value = row.values[i])
                width = std::max(width, utf8Length(*value));
        packet_.fields[i].width = width;
    }
    return writePacket(packet_).toStdString();
}

} // namespace appserver
