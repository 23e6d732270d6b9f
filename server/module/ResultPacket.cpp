#include "server/module/ResultPacket.h"

#include "server/module/RowTextFormatter.h"
#include "server/module/TextRows.h"

#include "host/packet/PacketCodec.h"
#include "server/db/SqlFailure.h"
#include "server/rpc/RpcError.h"

#include <QVariant>
#include <malloc.h>
#include <system_error>

namespace appserver {

namespace {

// Offsets are 31 bits: no answer is allowed to reach that.
constexpr long long kOffsetLimit = kNullEnd - 1;
// Buffers up to this size stay with the thread for its next call; larger ones (a rare large
// answer) go back to the system with the call.
constexpr size_t kKeptBufferBytes = 1 << 20;
// An answer that reaches this many rows has them written into its packet by a thread of its
// own, this many at a time, while the query goes on: the writing then costs the call little
// more than its last batch. Smaller answers are written in one go at the end.
constexpr long long kBatchRows = 8192;
// Room kept in front of the written rows for the reply's start and the packet's head.
constexpr size_t kHeadRoom = 64 * 1024;

struct ThreadBuffers
{
    std::string text;
    std::vector<std::uint32_t> ends;
};
thread_local ThreadBuffers threadBuffers;

// Approximate packet bytes of a value beyond its text: the attribute name, quotes and a little
// escaping. Only used to refuse a far too large answer before the packet is written.
constexpr long long kValueOverhead = 8;

} // namespace

ResultPacket::ResultPacket(std::initializer_list<FieldDef> fields, long long maxBytes)
    : maxBytes_(std::min(maxBytes, kOffsetLimit))
{
    for (const FieldDef &def : fields) {
        PacketField field;
        field.name = QString::fromLatin1(def.name);
        field.type = PacketFieldType::String;
        field.width = def.width;
        if (def.fixedChar)
            field.subtype = QStringLiteral("FixedChar");
        packet_.fields.push_back(std::move(field));
        widths_.push_back(def.width);
    }
    text_.swap(threadBuffers.text);
    ends_.swap(threadBuffers.ends);
    text_.clear();
    ends_.clear();
}

ResultPacket::~ResultPacket() { release(); }

void ResultPacket::release()
{
    const bool large = formatter_ || text_.capacity() > kKeptBufferBytes
                       || ends_.capacity() * sizeof(std::uint32_t) > kKeptBufferBytes;
    formatter_.reset();
    if (large) {
        std::string().swap(text_);
        std::vector<std::uint32_t>().swap(ends_);
        // The freed pages of the thread's heap go back to the system now, not at some later call.
        malloc_trim(0);
        return;
    }
    if (text_.capacity() >= threadBuffers.text.capacity()) {
        text_.swap(threadBuffers.text);
        ends_.swap(threadBuffers.ends);
    }
    text_.clear();
    ends_.clear();
}

void ResultPacket::tooLarge() const
{
    throw RpcError(kAnswerTooLarge,
                   "A resposta passa do tamanho máximo de um pacote de dados (" + std::to_string(maxBytes_ >> 20)
                       + " MiB). Restrinja a consulta.",
                   "answer above " + std::to_string(maxBytes_) + " bytes after " + std::to_string(rows_) + " rows");
}

void ResultPacket::appendRow(const std::string_view *values)
{
    const size_t columns = packet_.fields.size();
    for (size_t c = 0; c < columns; ++c) {
        const std::string_view value = values[c];
        if (!value.data()) {
            ends_.push_back(static_cast<std::uint32_t>(text_.size()) | kNullEnd);
            continue;
        }
        text_.append(value);
        widths_[c] = std::max(widths_[c], static_cast<int>(std::min<size_t>(value.size(), kOffsetLimit)));
        ends_.push_back(static_cast<std::uint32_t>(std::min<size_t>(text_.size(), kOffsetLimit)));
    }
    ++rows_;
    if (pushedBytes_ + static_cast<long long>(text_.size()) + rows_ * static_cast<long long>(columns) * kValueOverhead
        > maxBytes_)
        tooLarge();
    if (rows_ - pushedRows_ >= kBatchRows && !unbatched_)
        pushBatch();
}

void ResultPacket::pushBatch()
{
    if (!formatter_) {
        try {
            formatter_ = std::make_unique<RowTextFormatter>(packet_, PacketTextForm::JsonString, kHeadRoom);
        } catch (const std::system_error &) {
            unbatched_ = true;  // no thread to be had: the rows are written at the end, as small answers are
            return;
        }
    }
    RowBatch batch{std::move(text_), std::move(ends_), static_cast<size_t>(rows_ - pushedRows_),
                   static_cast<size_t>(pushedRows_)};
    pushedBytes_ += static_cast<long long>(batch.text.size());
    pushedRows_ = rows_;
    formatter_->push(std::move(batch));
    RowBatch reused = formatter_->recycled();
    text_ = std::move(reused.text);
    ends_ = std::move(reused.ends);
}

void ResultPacket::appendRows(QSqlQuery &query)
{
    const size_t columns = packet_.fields.size();
    std::vector<QByteArray> texts(columns);
    std::vector<std::string_view> row(columns);
    while (query.next()) {
        for (size_t i = 0; i < columns; ++i) {
            const QVariant value = query.value(static_cast<int>(i));
            if (value.isNull()) {
                row[i] = std::string_view();
                continue;
            }
            texts[i] = value.toString().toUtf8();
            row[i] = std::string_view(texts[i].constData(), static_cast<size_t>(texts[i].size()));
        }
        appendRow(row.data());
    }
    if (query.lastError().isValid())
        throw SqlFailure(query.lastError(), "fetch");
}

void ResultPacket::writeJsonResult(CallStats &stats)
{
    write(stats.resultJson);
    stats.resultIsJson = true;
}

void ResultPacket::write(std::string &out)
{
    const PacketTextForm form = PacketTextForm::JsonString;
    // Database columns may be wider than the client's display sizes: widen, never cut. In UTF-8
    // bytes, which is never less than the characters: readers that count WIDTH in bytes of the
    // document (as the classic format's single-byte strings did) keep every value whole too.
    for (size_t i = 0; i < packet_.fields.size(); ++i)
        packet_.fields[i].width = widths_[i];
    size_t packetBytes = 0;
    if (formatter_) {
        if (rows_ > pushedRows_)
            pushBatch();
        std::string text = formatter_->finish(packetBytes);
        // The reply's start and the head go into the room in front of the rows, which then move
        // up to meet them: one move within the buffer, where a copy would fault in fresh pages.
        std::string head = std::move(out);
        packetBytes += writePacketStart(packet_, static_cast<size_t>(rows_), head, form);
        if (head.size() <= kHeadRoom) {
            const size_t from = kHeadRoom - head.size();
            text.replace(from, head.size(), head);
            text.erase(0, from);
            out = std::move(text);
        } else {
            out = std::move(head);
            out.append(text, kHeadRoom);
        }
        packetBytes += writePacketEnd(out, form);
    } else {
        TextRows rows(text_, ends_, packet_.fields.size(), static_cast<size_t>(rows_));
        packetBytes = writePacket(packet_, rows, out, form);
    }
    release();
    if (static_cast<long long>(packetBytes) > maxBytes_)
        tooLarge();
}

} // namespace appserver
