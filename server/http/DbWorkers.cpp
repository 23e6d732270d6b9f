#include "server/http/DbWorkers.h"

#include "server/log/Log.h"

namespace appserver {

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
    {
        std::lock_guard lock(mutex_);
        // Jobs a free worker takes at once do not count against the bound.
        if (stopping_ || queue_.size() >= queueLimit_ + idle_)
            return false;
        queue_.push_back(std::move(job));
    }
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
    }
    ready_.notify_all();
    for (std::thread &t : threads_)
        if (t.joinable())
            t.join();
    threads_.clear();
}

void DbWorkers::work()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            ++idle_;
            ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            --idle_;
            if (stopping_)
                return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            job();
        } catch (const std::exception &e) {
            logLine(LogLevel::Error, std::string("worker: unexpected failure: ") + e.what());
        } catch (...) {
            logLine(LogLevel::Error, "worker: unexpected failure");
        }
    }
}

} // namespace appserver
