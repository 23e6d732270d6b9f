#pragma once
// The pending changes a delta (or a packet carrying a change log) describes, in the
// order they were made: what a server applies.
#include "host/packet/DataPacket.h"
#include <vector>

struct PacketChange {
    enum Kind { Insert, Delete, Modify };
    Kind kind = Insert;
    // Insert: the new values. Delete: the original values. Modify: the original values.
    std::vector<std::optional<QString>> values;
    // Modify only: one entry per field; has_value() = the column changed to that value
    // (std::optional<QString>() inside = changed to NULL); empty = not changed.
    std::vector<std::optional<std::optional<QString>>> changed;
};

// Insert, delete and modify changes of a delta (partial rsModified rows: absent =
// unchanged) or of a change-log packet (full rsModified rows: compared with the
// original). Rows with no effective change are left out. Throws PacketError on an
// inconsistent packet.
std::vector<PacketChange> packetChanges(const DataPacket &packet);
