// Checking "Authorization: Bearer <token>" without leaking the token through timing.
#pragma once

#include <string>
#include <string_view>

namespace appserver {

// Equality in time that depends only on the lengths, not on where the texts differ.
bool constantTimeEquals(std::string_view a, std::string_view b);

// True when authorizationHeader is "Bearer " followed by exactly the expected token.
bool bearerTokenMatches(std::string_view authorizationHeader, std::string_view expectedToken);

} // namespace appserver
