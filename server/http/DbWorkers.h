// The bounded pool of database workers: a fixed set of threads (each keeps its own database
// session, see ThreadSessions) and a queue with a bound. The I/O threads hand calls over and
// never wait: a full queue is refused at once, so that the caller can answer "busy".
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace appserver {

class DbWorkers
{
public:
    DbWorkers(int threads, size_t queueLimit);
    ~DbWorkers();
    DbWorkers(const DbWorkers &) = delete;
    DbWorkers &operator=(const DbWorkers &) = delete;

    // Queues job for the next free worker; false (job not taken) when queueLimit jobs already wait.
    bool trySubmit(std::function<void()> job);
    // Lets the running jobs end, drops the waiting ones and joins the threads.
    void stop();

private:
    void work();

    size_t queueLimit_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    size_t idle_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace appserver
