// libFuzzer entry for the request-head scanner: any bytes give one of the three outcomes; a
// complete head lies within the bytes, ends with its blank line, and its views point into it.
#include "server/http/RequestHead.h"

#include <cstdlib>
#include <string_view>

namespace {

bool within(std::string_view part, std::string_view whole)
{
    return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    appserver::RequestHead head;
    const appserver::HeadScan scan = appserver::scanRequestHead(bytes, head);
    if (scan == appserver::HeadScan::Incomplete && bytes.find("\r\n\r\n") != std::string_view::npos)
        std::abort();
    if (scan != appserver::HeadScan::Complete)
        return 0;
    const std::string_view headBytes = bytes.substr(0, head.size);
    if (head.size < 4 || head.size > size || headBytes.substr(head.size - 4) != "\r\n\r\n"
        || headBytes.find("\r\n\r\n") != head.size - 4)
        std::abort();
    if (!within(head.serverName, headBytes) || (head.authorization && !within(*head.authorization, headBytes)))
        std::abort();
    const bool rpc = head.target == appserver::RequestHead::Target::Rpc;
    if (rpc != head.hasBody || (rpc && head.serverName.empty()) || (head.connectionCloseHeader && !head.closeAfter))
        std::abort();
    return 0;
}
