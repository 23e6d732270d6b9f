#include "server/http/DbWorkers.h"

#include "server/log/Log.h"

#include <chrono>
#include <emmintrin.h>

namespace appserver {

namespace {

// A worker that ran out of jobs polls for the next one this long before it sleeps: waking a
// sleeping thread costs tens of microseconds on a busy machine, about the time of a whole call.
// Only a few workers poll at a time, so an idle server costs little.
constexpr auto kSpinTime = std::chrono::microseconds(500);
constexpr int kMaxSpinning = 2;

} // namespace

DbWorkers::DbWorkers(int threads, size_t queueLimit) : queueLimit_(queueLimit)
{
    threads_.reserve(static_cast<size_t>(threads));
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this] { work(); });
}

DbWorkers::~DbWorkers()
{
    stop();
}

bool DbWorkers::trySubmit(std::function<void()> job)
{
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        // Jobs a free worker takes at once do not count against the bound.
        if (stopping_ || queue_.size() >= queueLimit_ + idle_)
            return false;
        queue_.push_back(std::move(job));
        queued_.store(queue_.size(), std::memory_order_release);
        // A sleeping worker is woken even when one polls: a polling worker the system has
        // descheduled would otherwise hold the job until it runs again.
        wake = idle_ > static_cast<size_t>(spinning_);
    }
    if (wake)
        ready_.notify_one();
    return true;
}

void DbWorkers::stop()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(queue_);
        queued_.store(0);
    }
    ready_.notify_all();
    for (std::thread &t : threads_)
        if (t.joinable())
            t.join();
    threads_.clear();
}

// Waits for a job (polling first when few others poll); false when stopping.
bool DbWorkers::takeJob(std::function<void()> &job)
{
    std::unique_lock lock(mutex_);
    ++idle_;
    if (queue_.empty() && !stopping_ && spinning_ < kMaxSpinning) {
        ++spinning_;
        lock.unlock();
        const auto until = std::chrono::steady_clock::now() + kSpinTime;
        for (int i = 0; queued_.load(std::memory_order_acquire) == 0; ++i) {
            _mm_pause();
            if ((i & 63) == 63 && std::chrono::steady_clock::now() >= until)
                break;
        }
        lock.lock();
        --spinning_;
    }
    ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (stopping_)
        return false;
    job = std::move(queue_.front());
    queue_.pop_front();
    queued_.store(queue_.size(), std::memory_order_release);
    return true;
}

void DbWorkers::work()
{
    for (std::function<void()> job; takeJob(job);) {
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
