// A text as a JSON string, written as nlohmann::json's dump() writes it (no ASCII escaping):
// '"', '\\' and control characters escaped, everything else as it is. Packets are long texts full
// of quotes, so this is a hot path of every call.
#pragma once

#include <string>
#include <string_view>

namespace appserver {

// Appends "text" (quotes included) to out; false, with out unchanged, when text is not valid UTF-8.
bool appendJsonString(std::string &out, std::string_view text);

} // namespace appserver
