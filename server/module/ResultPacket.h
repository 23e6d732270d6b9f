// Builds the data packets the methods return: string fields of the client's data sets, filled
// from a query's columns in order. Values are kept as the UTF-8 bytes the database gives, in one
// buffer per thread that is reused by the next call, and written into the packet from there; a
// large answer's rows are written in batches on a thread of its own while the query goes on.
#pragma once

#include "host/packet/DataPacket.h"
#include "host/packet/PacketCodec.h"
#include "server/rpc/RemoteModule.h"

#include <QSqlQuery>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace appserver {

class RowTextFormatter;

struct FieldDef
{
    const char *name;
    int width;  // the client's field size; widened when a value is longer (never cut)
    bool fixedChar = false;
};

class ResultPacket
{
public:
    // maxBytes: the largest packet the answer may be; beyond it the call fails with
    // kAnswerTooLarge (never a cut packet).
    ResultPacket(std::initializer_list<FieldDef> fields, long long maxBytes);
    ~ResultPacket();
    ResultPacket(const ResultPacket &) = delete;
    ResultPacket &operator=(const ResultPacket &) = delete;

    // Appends one row per record of an executed query: column i fills field i.
    void appendRows(QSqlQuery &query);
    // One view per field, UTF-8; a view with data() == nullptr is NULL.
    void appendRow(const std::string_view *values);
    long long rowCount() const { return rows_; }
    // The packet's XML as a JSON string literal, quotes included, as a JSON writer gives it,
    // appended to the reply the call is writing. The rows are released: call once.
    void writeJsonResult(CallStats &stats);

private:
    void tooLarge() const;
    void write(std::string &out);
    void pushBatch();
    void release();

    DataPacket packet_;
    long long maxBytes_;
    long long rows_ = 0;
    std::vector<int> widths_;  // the longest value of each field, in UTF-8 bytes
    std::string text_;  // every value's bytes, one after the other
    std::vector<std::uint32_t> ends_;  // per value: where it ends in text_, kNull set for NULL
    // A large answer: rows already handed to the formatter in batches (text_ and ends_ then hold
    // the current batch only), and their bytes.
    std::unique_ptr<RowTextFormatter> formatter_;
    long long pushedRows_ = 0;
    long long pushedBytes_ = 0;
    bool unbatched_ = false;  // no formatter thread could be started
};

} // namespace appserver
