// Server log on standard error: one line per event, written with a single write() so that
// lines of concurrent workers never interleave. Never given tokens, passwords or deltas.
#pragma once

#include <string>
#include <string_view>

namespace appserver {

enum class LogLevel { Error = 0, Warning = 1, Info = 2, Debug = 3 };

// "error", "warning" (or "warn"), "info", "debug"; false when unknown.
bool parseLogLevel(std::string_view text, LogLevel &level);
void setLogLevel(LogLevel level);
bool logEnabled(LogLevel level);
void logLine(LogLevel level, std::string_view message);

} // namespace appserver
