#include "server/http/HeadFraming.h"

namespace appserver {

HeadFraming scanHeadFraming(std::string_view bytes, size_t &scanned)
{
    for (size_t i = scanned; i < bytes.size(); ++i) {
        const char c = bytes[i];
        const char before = i > 0 ? bytes[i - 1] : '\0';
        if (before == '\r' && c != '\n')
            return HeadFraming::BadLineEnd;
        if (c == '\n') {
            if (before != '\r')
                return HeadFraming::BadLineEnd;
            if (i >= 3 && bytes[i - 2] == '\n' && bytes[i - 3] == '\r') {
                scanned = i + 1;
                return HeadFraming::Complete;
            }
        } else if (before == '\n' && (c == ' ' || c == '\t')) {
            return HeadFraming::Folded;
        }
    }
    // A CR at the end is judged with the byte that follows it, on the next scan.
    scanned = bytes.size();
    return HeadFraming::Pending;
}

} // namespace appserver
