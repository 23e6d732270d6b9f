#include "server/log/Log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace appserver {

namespace {

std::atomic<int> currentLevel{static_cast<int>(LogLevel::Info)};

// A process started with standard input, output or error closed would hand those numbers to the
// first files and sockets it opens, and log lines would then land in them: they are pointed at
// /dev/null before anything else runs.
bool openClosedStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
    return true;
}
[[maybe_unused]] const bool standardDescriptorsOpen = openClosedStandardDescriptors();

// A thread's pending lines stop growing here while the writer cannot write (a pipe nobody reads):
// further lines are counted and dropped, never waited for.
constexpr std::size_t kMaxPendingPerThread = 4u << 20;
// The writer gathers lines for this long after being woken, so that one write() carries many.
constexpr auto kBatchDelay = std::chrono::milliseconds(5);
constexpr int kWriteWaitMs = 1000;
constexpr std::size_t kStampLength = 24;  // "2026-01-31T12:34:56.789Z"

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

// One thread's lines not yet taken by the writer. The mutex is contended only for the moment the
// writer swaps the buffer out.
struct ThreadBuffer
{
    std::mutex mutex;
    std::string lines;
    std::size_t dropped = 0;
};

std::string stampNow()
{
    const auto sinceEpoch =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(sinceEpoch / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(sinceEpoch % 1000));
    return text;
}

class LogWriter
{
public:
    static LogWriter &instance()
    {
        static LogWriter writer;
        return writer;
    }

    ~LogWriter() { stop(); }

    void add(ThreadBuffer *buffer)
    {
        std::lock_guard<std::mutex> lock(m_registryMutex);
        m_buffers.push_back(buffer);
    }

    // A thread ends: its last lines go to the writer's own buffer.
    void remove(ThreadBuffer *buffer)
    {
        std::lock_guard<std::mutex> lock(m_registryMutex);
        for (auto it = m_buffers.begin(); it != m_buffers.end(); ++it) {
            if (*it == buffer) {
                m_buffers.erase(it);
                break;
            }
        }
        std::lock_guard<std::mutex> bufferLock(buffer->mutex);
        m_orphans.lines += buffer->lines;
        m_orphans.dropped += buffer->dropped;
        buffer->lines.clear();
        buffer->dropped = 0;
        wake();
    }

    // Lines are waiting: wake the writer once per batch, not once per line.
    void wake()
    {
        if (m_pending.load(std::memory_order_relaxed) || m_pending.exchange(true, std::memory_order_acq_rel))
            return;
        {
            std::lock_guard<std::mutex> lock(m_wakeMutex);
        }
        m_wakeup.notify_one();
    }

    // Returns once every line logged before the call has been handed to write().
    void flush()
    {
        if (!m_running.load())
            return;
        std::unique_lock<std::mutex> lock(m_wakeMutex);
        const std::uint64_t target = ++m_flushRequests;
        m_pending.store(true);
        m_wakeup.notify_one();
        m_flushed.wait(lock, [&] { return m_flushesDone >= target || !m_running.load(); });
    }

    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_wakeMutex);
            if (!m_thread.joinable())
                return;
            m_stopping = true;
        }
        m_wakeup.notify_one();
        m_thread.join();
        m_running.store(false);
        writeOut(collect());  // lines logged while the writer was finishing
    }

private:
    LogWriter() : m_thread([this] { run(); }) {}

    void run()
    {
        for (;;) {
            std::uint64_t flushTarget = 0;
            bool stopping = false;
            {
                std::unique_lock<std::mutex> lock(m_wakeMutex);
                m_wakeup.wait(lock, [&] { return m_pending.load() || m_stopping; });
                stopping = m_stopping;
                flushTarget = m_flushRequests;
                if (!stopping && flushTarget == m_flushesDone)
                    m_wakeup.wait_for(lock, kBatchDelay, [&] { return m_stopping || m_flushRequests != m_flushesDone; });
                flushTarget = m_flushRequests;
            }
            m_pending.store(false);
            writeOut(collect());
            {
                std::lock_guard<std::mutex> lock(m_wakeMutex);
                m_flushesDone = flushTarget;
            }
            m_flushed.notify_all();
            if (stopping)
                return;
        }
    }

    std::string collect()
    {
        std::string out;
        std::size_t dropped = 0;
        int sources = 0;
        {
            std::lock_guard<std::mutex> lock(m_registryMutex);
            out.swap(m_orphans.lines);
            sources += !out.empty();
            dropped += m_orphans.dropped;
            m_orphans.dropped = 0;
            for (ThreadBuffer *b : m_buffers) {
                std::lock_guard<std::mutex> bufferLock(b->mutex);
                sources += !b->lines.empty();
                if (out.empty())
                    out.swap(b->lines);
                else
                    out += b->lines;
                b->lines.clear();
                dropped += b->dropped;
                b->dropped = 0;
            }
        }
        if (sources > 1)
            out = inTimeOrder(out);
        m_dropped += dropped;
        if (m_dropped > 0 && m_lastWriteOk) {
            out += stampNow() + " WARN log: " + std::to_string(m_dropped) + " lines dropped (standard error not writable)\n";
            m_dropped = 0;
        }
        return out;
    }

    // Each thread's lines are in order; lines of several threads are merged by their time stamp
    // (the fixed-width start of every line), keeping the order of lines with the same stamp.
    static std::string inTimeOrder(const std::string &lines)
    {
        std::vector<std::string_view> split;
        for (std::size_t at = 0; at < lines.size();) {
            std::size_t end = lines.find('\n', at);
            end = end == std::string::npos ? lines.size() : end + 1;
            split.emplace_back(lines.data() + at, end - at);
            at = end;
        }
        std::stable_sort(split.begin(), split.end(), [](std::string_view a, std::string_view b) {
            return a.substr(0, kStampLength) < b.substr(0, kStampLength);
        });
        std::string out;
        out.reserve(lines.size());
        for (std::string_view l : split)
            out.append(l);
        return out;
    }

    // Standard error may be a full disk, a pipe nobody reads or closed: what cannot be written
    // within kWriteWait is dropped, and only this thread ever waits for it. Into a pipe or socket
    // at most PIPE_BUF bytes go per write(), once poll() says there is room, so write() never blocks.
    void writeOut(const std::string &out)
    {
        struct stat st{};
        const bool regularFile = ::fstat(STDERR_FILENO, &st) == 0 && S_ISREG(st.st_mode);
        std::size_t done = 0;
        while (done < out.size()) {
            if (!regularFile) {
                pollfd p{STDERR_FILENO, POLLOUT, 0};
                const int ready = ::poll(&p, 1, kWriteWaitMs);
                if (ready < 0 && errno == EINTR)
                    continue;
                if (ready <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
                    m_lastWriteOk = false;
                    return;
                }
            }
            const std::size_t chunk = regularFile ? out.size() - done : std::min<std::size_t>(out.size() - done, PIPE_BUF);
            const ssize_t n = ::write(STDERR_FILENO, out.data() + done, chunk);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            m_lastWriteOk = false;
            return;
        }
        m_lastWriteOk = true;
    }

    std::mutex m_registryMutex;
    std::vector<ThreadBuffer *> m_buffers;
    struct
    {
        std::string lines;
        std::size_t dropped = 0;
    } m_orphans;
    std::size_t m_dropped = 0;  // writer thread only
    bool m_lastWriteOk = true;  // writer thread only

    std::atomic<bool> m_pending{false};
    std::atomic<bool> m_running{true};
    std::mutex m_wakeMutex;
    std::condition_variable m_wakeup;
    std::condition_variable m_flushed;
    bool m_stopping = false;
    std::uint64_t m_flushRequests = 0;
    std::uint64_t m_flushesDone = 0;
    std::thread m_thread;
};

// The calling thread's buffer, registered with the writer on first use and handed back when the
// thread ends. It also keeps the text of the current second's time stamp.
struct ThreadLog
{
    ThreadLog() : writer(LogWriter::instance()) { writer.add(&buffer); }
    ~ThreadLog() { writer.remove(&buffer); }
    LogWriter &writer;
    ThreadBuffer buffer;
    std::time_t stampSecond = -1;
    char stamp[24] = {};
    std::size_t stampLength = 0;
};

void appendLine(ThreadLog &log, LogLevel level, std::string_view message)
{
    const char *name = levelName(level);
    // The clock is read under the buffer's lock, so the writer never takes a later line of this
    // thread without an earlier one.
    std::lock_guard<std::mutex> lock(log.buffer.mutex);
    const auto now = std::chrono::system_clock::now();
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(sinceEpoch / 1000);
    const int millis = static_cast<int>(sinceEpoch % 1000);
    if (seconds != log.stampSecond) {
        std::tm utc{};
        gmtime_r(&seconds, &utc);
        log.stampLength = std::strftime(log.stamp, sizeof log.stamp, "%Y-%m-%dT%H:%M:%S", &utc);
        log.stampSecond = seconds;
    }
    std::string &out = log.buffer.lines;
    if (out.size() + message.size() > kMaxPendingPerThread) {
        ++log.buffer.dropped;
        return;
    }
    out.append(log.stamp, log.stampLength);
    const char ms[] = {'.', char('0' + millis / 100), char('0' + millis / 10 % 10), char('0' + millis % 10), 'Z', ' '};
    out.append(ms, sizeof ms);
    out.append(name);
    out += ' ';
    const std::size_t start = out.size();
    out.append(message);
    for (std::size_t i = start; i < out.size(); ++i)
        if (out[i] == '\n' || out[i] == '\r')
            out[i] = ' ';
    out += '\n';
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
    thread_local ThreadLog log;
    appendLine(log, level, message);
    log.writer.wake();
}

void flushLog()
{
    LogWriter::instance().flush();
}

} // namespace appserver
