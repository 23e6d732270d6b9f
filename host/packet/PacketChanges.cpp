/*
 * Turns a packet's rows into the list of inserts, deletes and modifications to apply. Rows named
 * by the change log come first, in its order; the remaining ones follow in row order, which covers
 * a delta without a log. The done flags keep a row from being added twice.
 */
#include "host/packet/PacketChanges.h"
#include "host/packet/PacketError.h"

namespace {

// Clears the detail bit so that the switch sees the plain state: 72 (8 + 64) becomes 8.
int baseState(const PacketRow &row) { return row.rowState & ~rsDetailUpdates; }

// Adds the change a row stands for; original rows are reached through their modified row.
void addChange(const DataPacket &packet, size_t index, std::vector<PacketChange> &out)
{
    const PacketRow &row = packet.rows[index];
    switch (baseState(row)) {
    case rsInserted:
        out.push_back({PacketChange::Insert, row.values, {}});
        return;
    case rsDeleted:
        out.push_back({PacketChange::Delete, row.values, {}});
        return;
    case rsModified: {
        // The index is -1 unless something has paired the rows, as the packet reader does.
        if (row.originalIndex < 0 || size_t(row.originalIndex) >= packet.rows.size())
            throw PacketError(QStringLiteral("A linha modificada %1 não tem a sua linha original.").arg(index + 1));
        const PacketRow &original = packet.rows[size_t(row.originalIndex)];
        PacketChange change{PacketChange::Modify, original.values, {}};
        change.changed.resize(row.values.size());
        bool any = false;
        for (size_t c = 0; c < row.values.size(); ++c) {
            // In a delta an absent column is unchanged; a full row shows NULL as absent.
            if (packet.isDelta && !row.values[c])
                continue;
            if (row.values[c] != original.values[c]) {
                // Assigning NULL still fills the outer optional, so "changed to NULL" stays
                // distinct from "not changed".
                change.changed[c] = row.values[c];
                any = true;
            }
        }
        if (any)
            out.push_back(std::move(change));
        return;
    }
    default:
        return;
    }
}

} // namespace

std::vector<PacketChange> packetChanges(const DataPacket &packet)
{
    std::vector<PacketChange> out;
    std::vector<bool> done(packet.rows.size(), false);
    for (const ChangeLogEntry &e : packet.changeLog) {
        // The row is not marked done, so the last loop still visits it.
        if (e.kind == rsDetailUpdates)
            continue;
        if (e.current < 1 || size_t(e.current) > packet.rows.size())
            throw PacketError(QStringLiteral("O registro de alterações aponta para a linha %1, que não existe.").arg(e.current));
        const size_t index = size_t(e.current - 1);
        if (done[index])
            continue;
        done[index] = true;
        addChange(packet, index, out);
    }
    // Unmodified and original rows also pass through here and add nothing.
    for (size_t i = 0; i < packet.rows.size(); ++i)
        if (!done[i])
            addChange(packet, i, out);
    return out;
}
