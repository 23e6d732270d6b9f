// Line framing of a request head, checked on the raw bytes as they arrive and before the HTTP
// parser sees them: every line ends in CRLF, and no line starts with a space or a tab (obsolete
// line folding). Both are refused at once (400 and close): a bare LF would otherwise leave the
// head unfinished until its deadline, and a folded line is read differently by other parsers.
#pragma once

#include <cstddef>
#include <string_view>

namespace appserver {

enum class HeadFraming {
    Pending,      // no fault so far, the head goes on
    Complete,     // the blank line that ends the head was reached, no fault before it
    BadLineEnd,   // LF without CR before it, or CR without LF after it
    Folded,       // a line that starts with a space or a tab
};

// Scans bytes (the start of a request, head first) from offset scanned on; scanned moves past
// what was checked (up to the end of the head when Complete). Bytes before scanned are not
// looked at again, so the caller passes the same, grown, bytes each time.
HeadFraming scanHeadFraming(std::string_view bytes, size_t &scanned);

} // namespace appserver
