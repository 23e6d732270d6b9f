// The bounded pool of database workers: a fixed set of threads (each keeps its own database
// session, see ThreadSessions) and a queue with a bound. The I/O threads hand calls over and
// never wait: a full queue is refused at once, so that the caller can answer "busy".
#pragma once

#include <atomic>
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

    bool takeJob(std::function<void()> &job);

    size_t queueLimit_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    std::atomic<size_t> queued_{0};  // queue_.size(), readable without the lock
    size_t idle_ = 0;                // workers waiting or spinning
    int spinning_ = 0;               // workers polling for a job before they sleep
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace appserver
