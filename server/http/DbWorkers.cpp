#include "server/http/DbWorkers.h"

#include "server/log/Log.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace appserver {

namespace {

// The worker the calling thread is, if it is one.
thread_local void *currentWorker = nullptr;

// Ends the worker's awaitReadable, or its next one.
void interrupt(int eventFd)
{
    const std::uint64_t one = 1;
    // The write adds one to the eventfd's counter, which stays readable until awaitReadable reads
    // it, so a signal sent before the poll starts is not lost.
    [[maybe_unused]] const ssize_t n = ::write(eventFd, &one, sizeof one);
}

} // namespace

DbWorkers::DbWorkers(int threads, size_t queueLimit) : queueLimit_(queueLimit)
{
    for (int i = 0; i < threads; ++i) {
        workers_.push_back(std::make_unique<Worker>());
        // Without an eventfd (-1) the worker still runs jobs, but awaitReadable returns false at
        // once for it, so it never enters awaiting_.
        workers_.back()->interrupt = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }
    threads_.reserve(workers_.size());
    for (auto &worker : workers_)
        threads_.emplace_back([this, w = worker.get()] { work(*w); });
}

DbWorkers::~DbWorkers()
{
    stop();
    for (auto &worker : workers_)
        if (worker->interrupt >= 0)
            ::close(worker->interrupt);
}

bool DbWorkers::trySubmit(std::function<void()> job)
{
    Worker *worker = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return false;
        if (idle_.empty()) {
            // Queued first, then one waiting worker interrupted: a worker entering awaitReadable
            // after the scan sees the queued call (both sides store before they load), so a call
            // never waits out a worker's wait. A full queue still takes the call when a waiting
            // worker is there to run it.
            const bool full = queue_.size() >= queueLimit_;
            if (full && !interruptOneAwaiting())
                return false;
            queue_.push_back(std::move(job));
            queued_.store(queue_.size(), std::memory_order_seq_cst);
            if (!full)
                interruptOneAwaiting();
            return true;
        }
        worker = idle_.back();
        idle_.pop_back();
        worker->job = std::move(job);
        worker->handed.store(true, std::memory_order_release);
    }
    worker->wake.notify_one();
    return true;
}

bool DbWorkers::interruptOneAwaiting()
{
    for (auto &worker : workers_) {
        int expected = kAwaiting;
        if (worker->await.compare_exchange_strong(expected, kInterrupted, std::memory_order_seq_cst)) {
            interrupt(worker->interrupt);
            return true;
        }
    }
    return false;
}

bool DbWorkers::awaitReadable(int fd, std::chrono::microseconds limit)
{
    auto *me = static_cast<Worker *>(currentWorker);
    if (!me || me->interrupt < 0)
        return false;
    me->await.store(kAwaiting, std::memory_order_seq_cst);
    int ready = 0;
    pollfd watched[2] = {{fd, POLLIN, 0}, {me->interrupt, POLLIN, 0}};
    if (!stopping_.load(std::memory_order_seq_cst) && queued_.load(std::memory_order_seq_cst) == 0) {
        const timespec timeout{0, static_cast<long>(std::chrono::nanoseconds(limit).count())};
        do
            ready = ::ppoll(watched, 2, &timeout, nullptr);
        while (ready < 0 && errno == EINTR);
    }
    const bool interrupted = me->await.exchange(kRunning, std::memory_order_seq_cst) == kInterrupted;
    if (interrupted || (watched[1].revents & POLLIN)) {
        // Takes the interrupt back; one written just after this read ends the next wait early,
        // which only gives that connection back to the I/O threads.
        std::uint64_t count;
        [[maybe_unused]] const ssize_t n = ::read(me->interrupt, &count, sizeof count);
    }
    return ready > 0 && !interrupted && !(watched[1].revents & POLLIN)
           && (watched[0].revents & (POLLIN | POLLHUP | POLLERR));
}

void DbWorkers::stop()
{
    // Declared outside the locked block so that the dropped jobs, and whatever they hold, are
    // destroyed after mutex_ is released.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(queue_);
        queued_.store(0, std::memory_order_relaxed);
    }
    for (auto &worker : workers_) {
        worker->wake.notify_all();
        interrupt(worker->interrupt);
    }
    for (std::thread &t : threads_)
        if (t.joinable())
            t.join();
    threads_.clear();
}

// The next job: a queued one, or one handed over while idle; false when stopping.
bool DbWorkers::takeJob(Worker &me, std::function<void()> &job)
{
    std::unique_lock lock(mutex_);
    if (stopping_)
        return false;
    if (!queue_.empty()) {
        job = std::move(queue_.front());
        queue_.pop_front();
        queued_.store(queue_.size(), std::memory_order_relaxed);
        return true;
    }
    me.handed.store(false, std::memory_order_relaxed);
    idle_.push_back(&me);
    me.wake.wait(lock, [&] { return stopping_ || me.handed.load(std::memory_order_relaxed); });
    if (!me.handed.load(std::memory_order_relaxed)) {  // stopping
        idle_.erase(std::remove(idle_.begin(), idle_.end(), &me), idle_.end());
        return false;
    }
    job = std::move(me.job);
    me.job = nullptr;
    me.handed.store(false, std::memory_order_relaxed);
    return true;
}

void DbWorkers::work(Worker &me)
{
    currentWorker = &me;
    for (std::function<void()> job; takeJob(me, job);) {
        try {
            job();
        } catch (const std::exception &e) {
            logLine(LogLevel::Error, std::string("worker: unexpected failure: ") + e.what());
        } catch (...) {
            logLine(LogLevel::Error, "worker: unexpected failure");
        }
        // Frees what the job captured before takeJob sleeps; an idle worker would otherwise keep
        // it alive until its next job.
        job = nullptr;
    }
}

} // namespace appserver
