/*
 * Reads one request head from the start of a receive buffer and sorts it into complete, incomplete
 * or not handled here. scanRequestHead looks for the blank line, passes the first line to
 * parseRequestLine, then walks the header lines, keeping the few values the server needs. Any
 * doubt ends the scan with Uncommon, and the head may then be partly filled. The views stored in
 * the head point into the caller's bytes, so they hold only while that buffer is neither changed
 * nor moved.
 */
#include "server/http/RequestHead.h"

#include <array>

namespace appserver {

namespace {

constexpr std::string_view kCrlf = "\r\n";

// Characters of a header name (RFC 9110 "tchar").
constexpr auto kTokenChars = [] {
    std::array<bool, 256> table{};
    for (int c = '0'; c <= '9'; ++c)
        table[size_t(c)] = true;
    for (int c = 'a'; c <= 'z'; ++c)
        table[size_t(c)] = table[size_t(c - 'a' + 'A')] = true;
    for (char c : std::string_view("!#$%&'*+-.^_`|~"))
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

// Characters of a remote module's name in the target; anything else (escapes above all) is
// left to the library, which decodes the path.
bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_'
           || c == '-';
}

// Only text is folded to lower case, so lowerName must already be given in lower case.
bool equalsIgnoringCase(std::string_view text, std::string_view lowerName)
{
    if (text.size() != lowerName.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != lowerName[i])
            return false;
    }
    return true;
}

bool parseLength(std::string_view text, unsigned long long &length)
{
    // At most 18 digits, so the largest value, 999999999999999999, fits the 64-bit result and the
    // loop below needs no overflow check.
    if (text.empty() || text.size() > 18)
        return false;
    length = 0;
    for (char c : text) {
        // Signs, spaces and lists such as "5, 5" fail here; length may then hold a partial value,
        // 12 for "12x".
        if (c < '0' || c > '9')
            return false;
        length = length * 10 + static_cast<unsigned>(c - '0');
    }
    return true;
}

bool parseRequestLine(std::string_view line, RequestHead &head, bool &http10)
{
    const size_t methodEnd = line.find(' ');
    if (methodEnd == std::string_view::npos)
        return false;
    const size_t targetEnd = line.find(' ', methodEnd + 1);
    if (targetEnd == std::string_view::npos)
        return false;
    const std::string_view method = line.substr(0, methodEnd);
    const std::string_view target = line.substr(methodEnd + 1, targetEnd - methodEnd - 1);
    // Everything after the second space counts as the version, so an extra space anywhere in the
    // line makes the comparisons below fail.
    const std::string_view version = line.substr(targetEnd + 1);
    if (version == "HTTP/1.1")
        http10 = false;
    else if (version == "HTTP/1.0")
        http10 = true;
    else
        return false;
    if (method == "GET")
        return target == "/health" && (head.target = RequestHead::Target::Health, true);
    constexpr std::string_view rpcPrefix = "/rpc/";
    if (method != "POST" || target.size() <= rpcPrefix.size() || target.substr(0, rpcPrefix.size()) != rpcPrefix)
        return false;
    const std::string_view name = target.substr(rpcPrefix.size());
    for (char c : name)
        if (!isNameChar(c))
            return false;
    head.target = RequestHead::Target::Rpc;
    head.serverName = name;
    return true;
}

} // namespace

HeadScan scanRequestHead(std::string_view bytes, RequestHead &head)
{
    const size_t blank = bytes.find("\r\n\r\n");
    if (blank == std::string_view::npos)
        return HeadScan::Incomplete;
    // Clears what an earlier scan left, since the repeat checks below rely on empty optionals. An
    // Incomplete result leaves the head untouched.
    head = RequestHead{};
    head.size = blank + 4;
    // For "GET /health HTTP/1.1" without headers, blank is 20, size 24 and text 22 bytes long; the
    // header loop then starts at 22 and ends at once. As text ends in CRLF, each find in it
    // succeeds.
    const std::string_view text = bytes.substr(0, blank + 2);  // every line with its CRLF

    size_t lineEnd = text.find(kCrlf);
    bool http10 = false;
    if (!parseRequestLine(text.substr(0, lineEnd), head, http10))
        return HeadScan::Uncommon;

    bool hasLength = false;
    std::optional<std::string_view> connection;
    for (size_t at = lineEnd + 2; at < text.size(); at = lineEnd + 2) {
        lineEnd = text.find(kCrlf, at);
        const std::string_view line = text.substr(at, lineEnd - at);
        size_t colon = 0;
        // Stops at the first character not allowed in a name, so a space before the colon is
        // refused too.
        while (colon < line.size() && kTokenChars[static_cast<unsigned char>(line[colon])])
            ++colon;
        if (colon == 0 || colon == line.size() || line[colon] != ':')
            return HeadScan::Uncommon;  // folded, malformed or empty name
        const std::string_view name = line.substr(0, colon);
        size_t from = colon + 1;
        size_t to = line.size();
        while (from < to && (line[from] == ' ' || line[from] == '\t'))
            ++from;
        while (to > from && (line[to - 1] == ' ' || line[to - 1] == '\t'))
            --to;
        const std::string_view value = line.substr(from, to - from);
        // Lines are split only at CRLF, so a lone CR or LF would still be inside the value; it is
        // refused here with the other control characters except tab.
        for (char c : value) {
            const auto u = static_cast<unsigned char>(c);
            if ((u < 0x20 && u != '\t') || u == 0x7f)
                return HeadScan::Uncommon;
        }
        if (equalsIgnoringCase(name, "content-length")) {
            if (hasLength || !parseLength(value, head.contentLength))
                return HeadScan::Uncommon;
            hasLength = true;
        } else if (equalsIgnoringCase(name, "authorization")) {
            // An empty value also sets the optional, so a second header is noticed even after an
            // empty first one.
            if (head.authorization)
                return HeadScan::Uncommon;
            head.authorization = value;
        } else if (equalsIgnoringCase(name, "x-erp-usuario")) {
            if (head.clientUser)
                return HeadScan::Uncommon;
            head.clientUser = value;
        } else if (equalsIgnoringCase(name, "connection")) {
            if (connection)
                return HeadScan::Uncommon;
            connection = value;
        } else if (equalsIgnoringCase(name, "transfer-encoding") || equalsIgnoringCase(name, "content-encoding")
                   || equalsIgnoringCase(name, "expect") || equalsIgnoringCase(name, "range")) {
            return HeadScan::Uncommon;
        }
    }
    // POST carries its body by length; GET carries none.
    if (hasLength != (head.target == RequestHead::Target::Rpc))
        return HeadScan::Uncommon;
    // True for "Content-Length: 0" as well, so test contentLength to learn whether bytes follow.
    head.hasBody = hasLength;
    head.connectionCloseHeader = connection && *connection == "close";
    head.closeAfter = head.connectionCloseHeader || (http10 && !(connection && *connection == "Keep-Alive"));
    return HeadScan::Complete;
}

} // namespace appserver
