// Checking "Authorization: Bearer <token>" without leaking the token through timing, and the
// token file: one token per line, "name:token" to name its holder (the journal's user), or a
// single bare token line (no name).
#pragma once

#include "server/rpc/CallContext.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace appserver {

// Equality in time that depends only on the lengths, not on where the texts differ.
bool constantTimeEquals(std::string_view a, std::string_view b);

// True when authorizationHeader is "Bearer " followed by exactly the expected token.
bool bearerTokenMatches(std::string_view authorizationHeader, std::string_view expectedToken);

struct NamedToken
{
    std::string name;  // empty for a bare token
    std::string token;
};

// Parses the token file's text: blank lines and lines starting with '#' are skipped; a line is
// "name:token" (name 1..60 characters, no blanks) or, when it is the file's only line, a bare
// token. Tokens are 1..4096 characters without blanks or control characters and unique.
// Returns the error text (Portuguese) in `error` and no tokens when the text is malformed.
std::vector<NamedToken> parseTokenFile(std::string_view text, std::string &error);

// Header name the client sends its operating-system user in (taken as unverified).
inline constexpr const char *kClientUserHeader = "X-ERP-Usuario";

class TokenTable
{
public:
    TokenTable() = default;
    explicit TokenTable(std::vector<NamedToken> tokens) : tokens_(std::move(tokens)) {}
    bool empty() const { return tokens_.empty(); }

    // The token the header carries, or nullopt. Every token is compared, in constant time each.
    std::optional<NamedToken> match(std::string_view authorizationHeader) const;

    // Who calls: the name of a named token (verified); otherwise the user the client reports
    // (reportedUser, cleaned of control characters and cut to 60 characters), unverified.
    CallContext caller(std::optional<std::string_view> authorizationHeader,
                       std::optional<std::string_view> reportedUser) const;

private:
    std::vector<NamedToken> tokens_;
};

} // namespace appserver
