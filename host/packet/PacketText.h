#pragma once
// Byte and character helpers of the packet codec: source encodings, XML character
// rules and the width rule.
#include <QByteArray>
#include <QString>

namespace packettext {

bool isValidUtf8(const char *data, qsizetype size);
// windows-1252 bytes to text (the five unassigned bytes map to the C1 code points).
QString decodeWindows1252(const QByteArray &bytes);
// Document bytes in any accepted encoding to UTF-8 without BOM; throws PacketError.
QByteArray toUtf8Document(const QByteArray &bytes);
// Whether toUtf8Document returns the bytes as they are when they are valid UTF-8 (no byte order
// mark, UTF-8, ASCII or no encoding declared).
bool isUtf8WhenValid(const QByteArray &bytes);
// Code points of a UTF-16 string (a surrogate pair counts once).
qsizetype charCount(const QString &value);
// Throws PacketError when a value is longer than the width of a string field.
void checkWidth(const QString &fieldName, int width, const QString &value, qsizetype rowNumber);

// RowState values the format defines: 0, 1, 2, 4 or 8, each possibly with 64.
bool isDefinedRowState(int state);
// Decimal integer text (signed or unsigned 64-bit).
bool isIntegerText(const QString &text);

} // namespace packettext
