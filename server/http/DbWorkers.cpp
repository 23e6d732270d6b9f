#include "server/http/DbWorkers.h"

#include "server/log/Log.h"

#include <algorithm>
#include <chrono>
#include <emmintrin.h>

namespace appserver {

namespace {

// A worker that ran out of jobs polls for the next one this long before it sleeps: waking a
// sleeping thread costs tens of microseconds on a busy machine, about the time of a whole call.
// Being the most recently idle, it is the one the next job goes to. Only a few poll at a time:
// under load, polling threads would take the processors the calls need.
constexpr auto kSpinTime = std::chrono::microseconds(500);
constexpr int kMaxSpinning = 2;
std::atomic<int> spinning{0};

} // namespace

DbWorkers::DbWorkers(int threads, size_t queueLimit) : queueLimit_(queueLimit)
{
    for (int i = 0; i < threads; ++i)
        workers_.push_back(std::make_unique<Worker>());
    threads_.reserve(workers_.size());
    for (auto &worker : workers_)
        threads_.emplace_back([this, w = worker.get()] { work(*w); });
}

DbWorkers::~DbWorkers()
{
    stop();
}

bool DbWorkers::trySubmit(std::function<void()> job)
{
    Worker *worker = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return false;
        if (idle_.empty()) {
            if (queue_.size() >= queueLimit_)
                return false;
            queue_.push_back(std::move(job));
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

void DbWorkers::stop()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(queue_);
    }
    for (auto &worker : workers_)
        worker->wake.notify_all();
    for (std::thread &t : threads_)
        if (t.joinable())
            t.join();
    threads_.clear();
}

// The next job: a queued one, or one handed over while idle (polling first); false when stopping.
bool DbWorkers::takeJob(Worker &me, std::function<void()> &job)
{
    std::unique_lock lock(mutex_);
    if (stopping_)
        return false;
    if (!queue_.empty()) {
        job = std::move(queue_.front());
        queue_.pop_front();
        return true;
    }
    me.handed.store(false, std::memory_order_relaxed);
    idle_.push_back(&me);
    lock.unlock();
    if (spinning.fetch_add(1) < kMaxSpinning) {
        const auto until = std::chrono::steady_clock::now() + kSpinTime;
        for (int i = 0; !me.handed.load(std::memory_order_acquire); ++i) {
            _mm_pause();
            if ((i & 63) == 63 && std::chrono::steady_clock::now() >= until)
                break;
        }
    }
    spinning.fetch_sub(1);
    lock.lock();
    me.wake.wait(lock, [&] { return stopping_ || me.handed.load(std::memory_order_relaxed); });
    if (!me.handed.load(std::memory_order_relaxed)) {  // stopping
        idle_.erase(std::remove(idle_.begin(), idle_.end(), &me), idle_.end());
        return false;
    }
    job = std::move(me.job);
    me.job = nullptr;
    return true;
}

void DbWorkers::work(Worker &me)
{
    for (std::function<void()> job; takeJob(me, job);) {
        try {
            job();
        } catch (const std::exception &e) {
            logLine(LogLevel::Error, std::string("worker: unexpected failure: ") + e.what());
        } catch (...) {
            logLine(LogLevel::Error, "worker: unexpected failure");
        }
        job = nullptr;
    }
}

} // namespace appserver
