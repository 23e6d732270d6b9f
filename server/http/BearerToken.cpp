/*
 * Parses the token list and identifies callers from their Authorization header. Header checks
 * first require the scheme through hasBearerScheme(), then compare the remainder with
 * constantTimeEquals(). TokenTable::caller() builds on match() and falls back to the name the
 * client reports when no named token matches.
 */
#include "server/http/BearerToken.h"

#include <openssl/crypto.h>

#include <set>

namespace appserver {

bool constantTimeEquals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // The empty case is settled first, as an empty view may hold a null pointer.
    return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

namespace {

constexpr std::string_view kScheme = "Bearer ";

bool hasBearerScheme(std::string_view header)
{
    // Passing this check also guarantees that the callers' substr(kScheme.size()) stays within the
    // header.
    if (header.size() < kScheme.size())
        return false;
    // The scheme name is case-insensitive (RFC 7235).
    for (size_t i = 0; i < kScheme.size(); ++i) {
        const char c = header[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        const char want = (kScheme[i] >= 'A' && kScheme[i] <= 'Z') ? static_cast<char>(kScheme[i] - 'A' + 'a') : kScheme[i];
        if (lower != want)
            return false;
    }
    return true;
}

bool plainText(std::string_view text)
{
    for (char c : text) {
        // Unsigned, so that UTF-8 bytes from 0x80 up are accepted; as negative chars they would
        // fall below 0x20 and be refused.
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f)
            return false;
    }
    return true;
}

} // namespace

bool bearerTokenMatches(std::string_view header, std::string_view expectedToken)
{
    // Without the empty check, a header of just the scheme and its space would match an unset
    // token.
    if (expectedToken.empty() || !hasBearerScheme(header))
        return false;
    return constantTimeEquals(header.substr(kScheme.size()), expectedToken);
}

std::vector<NamedToken> parseTokenFile(std::string_view text, std::string &error)
{
    std::vector<std::string_view> lines;
    // With "a\n" the second pass starts at 2, the text's size, and sees an empty line that is
    // skipped; at then becomes 3 and the loop ends.
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (!line.empty() && line.front() != '#')
            lines.push_back(line);
        at = end + 1;
    }
    std::vector<NamedToken> tokens;
    std::set<std::string_view> seen;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string_view line = lines[n];
        // Only the first colon separates: "ana:x:y" is name "ana", token "x:y". A single line
        // containing a colon is therefore never a bare token.
        const size_t colon = line.find(':');
        NamedToken t;
        if (colon == std::string_view::npos) {
            if (lines.size() != 1) {
                error = "cada linha deve ter a forma nome:token (linha " + std::to_string(n + 1) + ")";
                return {};
            }
            t.token = std::string(line);
        } else {
            t.name = std::string(line.substr(0, colon));
            t.token = std::string(line.substr(colon + 1));
            if (t.name.empty() || t.name.size() > 60) {
                error = "o nome deve ter de 1 a 60 caracteres (linha " + std::to_string(n + 1) + ")";
                return {};
            }
        }
        // Blanks around the colon are not trimmed, so "ana: abc" is refused for the space in its
        // token.
        if (t.token.empty() || t.token.size() > 4096 || !plainText(t.token) || !plainText(t.name)) {
            error = "token vazio, longo demais ou com espaços (linha " + std::to_string(n + 1) + ")";
            return {};
        }
        // The set holds views into text rather than into t, whose strings are moved away below.
        // Uniqueness means a token identifies one holder.
        if (!seen.insert(line.substr(colon == std::string_view::npos ? 0 : colon + 1)).second) {
            error = "token repetido (linha " + std::to_string(n + 1) + ")";
            return {};
        }
        tokens.push_back(std::move(t));
    }
    // error is written only on failure and not cleared on success; an empty result is what signals
    // failure.
    if (tokens.empty())
        error = "nenhum token";
    return tokens;
}

std::optional<NamedToken> TokenTable::match(std::string_view header) const
{
    if (!hasBearerScheme(header))
        return std::nullopt;
    const std::string_view given = header.substr(kScheme.size());
    const NamedToken *found = nullptr;
    // The comparison stands before !found and the loop has no break, so the position of a match
    // does not shorten the work.
    for (const NamedToken &t : tokens_)
        if (constantTimeEquals(given, t.token) && !found)
            found = &t;
    if (!found)
        return std::nullopt;
    return *found;
}

// This settles the name, not admission: a header matching no token still yields a context, with
// userVerified left at its default.
CallContext TokenTable::caller(std::optional<std::string_view> authorization,
                               std::optional<std::string_view> reportedUser) const
{
    CallContext context;
    if (authorization && !tokens_.empty())
        if (const std::optional<NamedToken> t = match(*authorization); t && !t->name.empty()) {
            context.user = t->name;
            context.userVerified = true;
            return context;
        }
    // UTF-8 from the client: control bytes dropped, then cut at 60 characters (not in a sequence).
    std::string user;
    size_t characters = 0;
    for (char c : reportedUser.value_or(std::string_view())) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f)
            continue;
        // Continuation bytes (10xxxxxx) are not counted. The 61st character stops the loop at its
        // first byte, so 60 two-byte letters are kept whole as 120 bytes.
        if ((u & 0xC0) != 0x80 && ++characters > 60)
            break;
        user += c;
    }
    context.user = user;
    return context;
}

} // namespace appserver
