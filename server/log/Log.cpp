#include "server/log/Log.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <unistd.h>

namespace appserver {

namespace {
std::atomic<int> currentLevel{static_cast<int>(LogLevel::Info)};

const char *levelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Error: return "ERROR";
    case LogLevel::Warning: return "WARN";
    case LogLevel::Info: return "INFO";
    case LogLevel::Debug: return "DEBUG";
    }
    return "?";
}
} // namespace

bool parseLogLevel(std::string_view text, LogLevel &level)
{
    if (text == "error") level = LogLevel::Error;
    else if (text == "warning" || text == "warn") level = LogLevel::Warning;
    else if (text == "info") level = LogLevel::Info;
    else if (text == "debug") level = LogLevel::Debug;
    else return false;
    return true;
}

void setLogLevel(LogLevel level)
{
    currentLevel.store(static_cast<int>(level), std::memory_order_relaxed);
}

bool logEnabled(LogLevel level)
{
    return static_cast<int>(level) <= currentLevel.load(std::memory_order_relaxed);
}

void logLine(LogLevel level, std::string_view message)
{
    if (!logEnabled(level))
        return;
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[40];
    const size_t len = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    std::string line(stamp, len);
    line += '.';
    line += static_cast<char>('0' + millis / 100);
    line += static_cast<char>('0' + millis / 10 % 10);
    line += static_cast<char>('0' + millis % 10);
    line += "Z ";
    line += levelName(level);
    line += ' ';
    for (char c : message)
        line += (c == '\n' || c == '\r') ? ' ' : c;
    line += '\n';
    ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
}

} // namespace appserver
