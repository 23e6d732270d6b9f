// Rows kept as one buffer of UTF-8 values and the end of each value in it, read back as the
// views the packet writer takes.
#pragma once

#include "host/packet/PacketCodec.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace appserver {

// Set in an end offset: the value is NULL.
inline constexpr std::uint32_t kNullEnd = 0x80000000u;

class TextRows : public PacketTextRowSource
{
public:
    TextRows(const std::string &text, const std::vector<std::uint32_t> &ends, size_t columns, size_t rows)
        : text_(text), ends_(ends), columns_(columns), rows_(rows), values_(columns)
    {
    }
    size_t rowCount() const override { return rows_; }
    const std::string_view *values(size_t row) override
    {
        const size_t first = row * columns_;
        std::uint32_t start = first == 0 ? 0 : ends_[first - 1] & ~kNullEnd;
        for (size_t c = 0; c < columns_; ++c) {
            const std::uint32_t end = ends_[first + c];
            if (end & kNullEnd) {
                values_[c] = std::string_view();
                continue;
            }
            values_[c] = std::string_view(text_.data() + start, end - start);
            start = end;
        }
        return values_.data();
    }

private:
    const std::string &text_;
    const std::vector<std::uint32_t> &ends_;
    size_t columns_;
    size_t rows_;
    std::vector<std::string_view> values_;
};

} // namespace appserver
