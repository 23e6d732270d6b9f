// The bounded pool of database workers: a fixed set of threads (each keeps its own database
// session, see ThreadSessions) and a queue with a bound. The I/O threads hand calls over and
// never wait: a full queue is refused at once, so that the caller can answer "busy".
// The most recently idle worker gets the next call: few workers (so few database connections)
// serve a light load, and their caches stay warm.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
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

    // Hands job to the most recently idle worker, or queues it; false (job not taken) when every
    // worker is busy and queueLimit jobs already wait.
    bool trySubmit(std::function<void()> job);
    // Lets the running jobs end, drops the waiting ones and joins the threads.
    void stop();

private:
    struct Worker
    {
        std::condition_variable wake;
        std::function<void()> job;
        std::atomic<bool> handed{false};  // job was set for this worker
    };
    void work(Worker &me);
    bool takeJob(Worker &me, std::function<void()> &job);

    size_t queueLimit_;
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    std::vector<Worker *> idle_;  // waiting workers, the most recent last
    bool stopping_ = false;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<std::thread> threads_;
};

} // namespace appserver
