// Server log on standard error: one line per event. A call only appends its line to its thread's
// buffer; one writer thread gathers the buffers and writes them, whole lines only, so that lines of
// concurrent workers never interleave and a slow, full or closed standard error never holds up a
// call (lines it cannot take are dropped and counted). Never given tokens, passwords or deltas.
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
// Waits until every line logged before the call has been written (or dropped). Also done when the
// process exits normally.
void flushLog();

} // namespace appserver
