// Writes the rows of a large answer into the packet's text on a thread of its own while the
// query still runs. The rows come in batches; the head, which needs every row (the widths, the
// row count), is put in front of them at the end, in room kept for it.
#pragma once

#include "host/packet/DataPacket.h"
#include "host/packet/PacketCodec.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace appserver {

struct RowBatch
{
    std::string text;                 // the values' bytes, one after the other
    std::vector<std::uint32_t> ends;  // per value: its end in text, kNullEnd set for NULL
    size_t rows = 0;
    size_t firstRow = 0;  // the number of the batch's first row in the answer, from 0
};

class RowTextFormatter
{
public:
    // fields: the packet's fields (their widths are not checked: the caller widens them to every
    // value). room: bytes kept free in front of the rows for the head. Throws std::system_error
    // when no thread can be started.
    RowTextFormatter(const DataPacket &fields, PacketTextForm form, size_t room);
    ~RowTextFormatter();
    RowTextFormatter(const RowTextFormatter &) = delete;
    RowTextFormatter &operator=(const RowTextFormatter &) = delete;

    // Hands a batch over; rethrows a failure of an earlier batch (a value the packet refuses).
    void push(RowBatch &&batch);
    // A written batch's buffers, emptied, for the next batch (empty ones when there is none).
    RowBatch recycled();
    // Waits for every batch to be written and returns the text: `room` bytes, then the rows.
    // xmlBytes: the rows' bytes in the XML document. Rethrows a failure.
    std::string finish(size_t &xmlBytes);

private:
    void run();

    DataPacket fields_;
    PacketTextForm form_;
    std::string out_;
    size_t xmlBytes_ = 0;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<RowBatch> queue_;
    std::vector<RowBatch> recycled_;
    bool done_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

} // namespace appserver
