#pragma once
// Reading and writing XML data packets and deltas. Both throw PacketError with a
// Portuguese message; reading never returns a partly loaded packet.
#include "host/packet/DataPacket.h"
#include "host/packet/PacketError.h"
#include <QByteArray>

struct PacketReadOptions {
    // Documents above this size are refused before parsing.
    qsizetype maxBytes = 64 * 1024 * 1024;
};

// Writes UTF-8 (declared, no BOM), double-quoted attributes, every value escaped
// so that both strict XML readers and the classic tag scanner read it back.
// Values longer than their field's width, or holding characters XML cannot carry,
// are refused, never cut.
QByteArray writePacket(const DataPacket &packet);

// Accepts UTF-8 (declared or not), ISO-8859-1, and windows-1252 (declared, or
// undeclared bytes that are not valid UTF-8). Refuses DTDs.
DataPacket readPacket(const QByteArray &bytes, const PacketReadOptions &options = {});

// A packet or delta carried as a string (a JSON string, a QVariant holding the XML).
DataPacket readPacket(const QString &xml, const PacketReadOptions &options = {});

// Number of characters (code points) of a value, the unit of WIDTH.
qsizetype packetCharCount(const QString &value);
