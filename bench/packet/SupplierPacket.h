#pragma once
// Deterministic supplier packets (the eight string fields of the module's supplier list,
// accented names, an occasional character to escape) and a heap gauge for the packet benchmarks.
#include "host/packet/DataPacket.h"
#include <cstddef>

namespace packetbench {

DataPacket supplierPacket(int rows);

// Bytes the process holds from malloc right now (main arena plus mmapped blocks).
std::size_t heapInUse();

} // namespace packetbench
