#pragma once
// Reading and writing XML data packets and deltas. Both throw PacketError with a
// Portuguese message; reading never returns a partly loaded packet.
#include "host/packet/DataPacket.h"
#include "host/packet/PacketError.h"
#include <QByteArray>
#include <string>
#include <string_view>
#include <vector>

// Takes each row as soon as it is read, for a reader that keeps rows in a form of its own: it
// may move the row's values out (the packet's rows then keep their RowState only). restart() drops
// what it has taken: the document is being read again from its first row.
class PacketRowSink {
public:
    virtual ~PacketRowSink() = default;
    virtual void restart(size_t expectedRows) = 0;
    virtual void row(PacketRow &row) = 0;
};

struct PacketReadOptions {
    // Documents above this size are refused before parsing.
    qsizetype maxBytes = 64 * 1024 * 1024;
    // Rows of a plain UTF-8 document are read straight from its bytes (same result, faster);
    // false reads them through the XML DOM, as every other document is.
    bool scanRows = true;
    // When given, receives every row as it is read.
    PacketRowSink *rows = nullptr;
};

// Writes UTF-8 (declared, no BOM), double-quoted attributes, every value escaped
// so that both strict XML readers and the classic tag scanner read it back.
// Values longer than their field's width, or holding characters XML cannot carry,
// are refused, never cut.
QByteArray writePacket(const DataPacket &packet);

// Rows given to the writer one at a time, for producers that keep their rows in another
// form (a client data set's records), so that no copy of every value is made.
class PacketRowSource {
public:
    virtual ~PacketRowSource() = default;
    virtual size_t rowCount() const = 0;
    virtual int rowState(size_t row) const = 0;
    // One pointer per field (nullptr = NULL), valid until the next call; may be asked more
    // than once for a row.
    virtual const std::vector<const QString *> &values(size_t row) = 0;
};

// As writePacket, with the rows of source in place of packet.rows.
QByteArray writePacket(const DataPacket &packet, PacketRowSource &source);

// Rows whose values are UTF-8 already (a database cursor's text), written as they are with no
// conversion. Every row is unmodified.
class PacketTextRowSource {
public:
    virtual ~PacketTextRowSource() = default;
    virtual size_t rowCount() const = 0;
    // One view per field, valid until the next call; a view with data() == nullptr is NULL.
    // The bytes must be valid UTF-8.
    virtual const std::string_view *values(size_t row) = 0;
};

// The form the text writer gives: the XML document, or that document as a JSON string literal
// (quotes included, escaped as a JSON writer escapes it), ready to go into a JSON reply as it is.
enum class PacketTextForm { Xml, JsonString };

// As writePacket, with the rows of source in place of packet.rows, appended to out. The
// document is byte for byte the one writePacket gives for the same values. Returns the size of
// the XML document in bytes (in a JSON string, without its quotes and escapes).
size_t writePacket(const DataPacket &packet, PacketTextRowSource &source, std::string &out,
                   PacketTextForm form = PacketTextForm::Xml);

// The same document in three pieces, so that rows can be written before the head (whose widths
// and row count need every row): writePacketStart (the head and "<ROWDATA>"; the JSON form's
// opening quote), writePacketRows (rows of source, numbered from firstRowNumber in messages) and
// writePacketEnd. Each appends to out and returns its bytes of the XML document.
size_t writePacketStart(const DataPacket &packet, size_t rowCount, std::string &out, PacketTextForm form);
size_t writePacketRows(const DataPacket &packet, PacketTextRowSource &source, std::string &out, PacketTextForm form,
                       size_t firstRowNumber);
size_t writePacketEnd(std::string &out, PacketTextForm form);

// Accepts UTF-8 (declared or not), ISO-8859-1, and windows-1252 (declared, or
// undeclared bytes that are not valid UTF-8). Refuses DTDs.
DataPacket readPacket(const QByteArray &bytes, const PacketReadOptions &options = {});

// A packet or delta carried as a string (a JSON string, a QVariant holding the XML).
DataPacket readPacket(const QString &xml, const PacketReadOptions &options = {});

// Number of characters (code points) of a value, the unit of WIDTH.
qsizetype packetCharCount(const QString &value);
