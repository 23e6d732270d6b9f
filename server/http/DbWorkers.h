// The bounded pool of database workers: a fixed set of threads (each keeps its own database
// session, see ThreadSessions) and a queue with a bound. The I/O threads hand calls over and
// never wait: a full queue is refused at once, so that the caller can answer "busy".
// The most recently idle worker gets the next call: few workers (so few database connections)
// serve a light load, and their caches stay warm. A worker that has just answered may wait a
// little for the same client's next request (awaitReadable); a call queued meanwhile interrupts
// one such wait, so waiting never keeps a call from a free worker. Entering and leaving that wait
// takes no lock: it happens once per call on every worker.
#pragma once

#include <atomic>
#include <chrono>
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

    // On a worker thread: waits up to `limit` for fd to have bytes to read. False when the time
    // passed, when calls wait in the queue (a call queued meanwhile ends the wait: the worker takes
    // it once the current job returns), and on any thread that is not a worker.
    bool awaitReadable(int fd, std::chrono::microseconds limit);
    // Whether calls wait in the queue for a worker.
    bool callsWaiting() const { return queued_.load(std::memory_order_seq_cst) > 0; }

private:
    enum AwaitState : int { kRunning, kAwaiting, kInterrupted };
    struct Worker
    {
        std::condition_variable wake;
        std::function<void()> job;
        std::atomic<bool> handed{false};  // job was set for this idle worker
        std::atomic<int> await{kRunning}; // kAwaiting while in awaitReadable
        int interrupt = -1;               // eventfd that ends this worker's awaitReadable
    };
    void work(Worker &me);
    bool takeJob(Worker &me, std::function<void()> &job);
    // Ends one worker's awaitReadable; false when none is in it.
    bool interruptOneAwaiting();

    size_t queueLimit_;
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    std::vector<Worker *> idle_;      // waiting workers, the most recent last
    std::atomic<size_t> queued_{0};   // queue_.size(), read without the lock
    std::atomic<bool> stopping_{false};
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<std::thread> threads_;
};

} // namespace appserver
