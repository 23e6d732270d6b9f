// The head of an HTTP/1.x request in its common form, read straight from the received bytes:
// "POST /rpc/<name>" with a Content-Length, or "GET /health". Anything less common (another
// method or target, a query or escape in the target, a transfer or content coding, Expect, Range,
// a repeated header the server reads, a malformed or folded line) is left to the HTTP library,
// which answers it as it always did.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace appserver {

struct RequestHead
{
    enum class Target { Rpc, Health };
    Target target = Target::Health;
    std::string_view serverName;  // Rpc: the name after "/rpc/"
    std::optional<std::string_view> authorization;
    std::optional<std::string_view> clientUser;  // X-ERP-Usuario: the user the client reports
    bool hasBody = false;                // POST: Content-Length given
    unsigned long long contentLength = 0;
    bool connectionCloseHeader = false;  // "Connection: close"
    bool closeAfter = false;             // that, or HTTP/1.0 without "Connection: Keep-Alive"
    size_t size = 0;                     // bytes of the head, blank line included
};

enum class HeadScan {
    Complete,    // head parsed into the RequestHead
    Incomplete,  // no blank line yet: more bytes are needed
    Uncommon,    // not the common form: hand the request to the library
};

// Scans the start of bytes for one request head.
HeadScan scanRequestHead(std::string_view bytes, RequestHead &head);

} // namespace appserver
