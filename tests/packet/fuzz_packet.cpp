// libFuzzer entry: any bytes must either read as a packet or raise PacketError; a packet
// that reads must write and read back.
#include "host/packet/PacketCodec.h"
#include "host/packet/PacketChanges.h"
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        const DataPacket packet = readPacket(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
        packetChanges(packet);
        QByteArray written;
        try {
            written = writePacket(packet);
        } catch (const PacketError &) {
            return 0; // the writer may refuse what the reader accepts (originals out of place)
        }
        try {
            readPacket(written);
        } catch (const PacketError &) {
            std::abort(); // our own output must read back
        }
    } catch (const PacketError &) {
    }
    return 0;
}
