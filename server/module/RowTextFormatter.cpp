/*
 * Formats batches of rows into one growing text on a worker thread, fed through a queue under a
 * mutex. The caller pushes batches, may take back emptied buffers, and calls finish() once to get
 * the text. Only the worker touches the text and its byte count until it is joined.
 */
#include "server/module/RowTextFormatter.h"

#include "server/module/TextRows.h"

namespace appserver {

RowTextFormatter::RowTextFormatter(const DataPacket &fields, PacketTextForm form, size_t room)
    : fields_(fields), form_(form)
{
    for (PacketField &f : fields_.fields)
        f.width = 0;
    out_.resize(room);
    // Started last, so that run() finds the fields and the reserved room ready.
    thread_ = std::thread([this] { run(); });
}

RowTextFormatter::~RowTextFormatter()
{
    {
        std::lock_guard lock(mutex_);
        done_ = true;
        // Abandons waiting batches; the join still waits for one being written.
        queue_.clear();
    }
    ready_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

void RowTextFormatter::push(RowBatch &&batch)
{
    {
        std::lock_guard lock(mutex_);
        // The worker has ended after a failure, so nothing queued now would be written.
        if (failure_)
            std::rethrow_exception(failure_);
        queue_.push_back(std::move(batch));
    }
    ready_.notify_one();
}

RowBatch RowTextFormatter::recycled()
{
    std::lock_guard lock(mutex_);
    if (recycled_.empty())
        return {};
    RowBatch batch = std::move(recycled_.back());
    recycled_.pop_back();
    return batch;
}

std::string RowTextFormatter::finish(size_t &xmlBytes)
{
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    ready_.notify_one();
    thread_.join();
    // Read without the lock: the join has ended the only writer.
    if (failure_)
        std::rethrow_exception(failure_);
    xmlBytes = xmlBytes_;
    return std::move(out_);
}

void RowTextFormatter::run()
{
    const size_t columns = fields_.fields.size();
    for (;;) {
        RowBatch batch;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return done_ || !queue_.empty(); });
            // Tested instead of done_, so batches queued before finish() are still written.
            if (queue_.empty())
                return;
            batch = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            TextRows rows(batch.text, batch.ends, columns, batch.rows);
            xmlBytes_ += writePacketRows(fields_, rows, out_, form_, batch.firstRow);
        } catch (...) {
            std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
            queue_.clear();
            return;
        }
        // clear() keeps the capacity, which is what makes recycling worthwhile.
        batch.text.clear();
        batch.ends.clear();
        std::lock_guard lock(mutex_);
        if (recycled_.size() < 2)
            recycled_.push_back(std::move(batch));
    }
}

} // namespace appserver
