#include "server/http/BearerToken.h"

#include <openssl/crypto.h>

namespace appserver {

bool constantTimeEquals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool bearerTokenMatches(std::string_view header, std::string_view expectedToken)
{
    constexpr std::string_view scheme = "Bearer ";
    if (expectedToken.empty() || header.size() < scheme.size())
        return false;
    // The scheme name is case-insensitive (RFC 7235).
    for (size_t i = 0; i < scheme.size(); ++i) {
        const char c = header[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        const char want = (scheme[i] >= 'A' && scheme[i] <= 'Z') ? static_cast<char>(scheme[i] - 'A' + 'a') : scheme[i];
        if (lower != want)
            return false;
    }
    return constantTimeEquals(header.substr(scheme.size()), expectedToken);
}

} // namespace appserver
