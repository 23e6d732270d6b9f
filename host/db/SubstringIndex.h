// Position of a key in a long list, with the exact result of SQLite's instr() (1-based character
// position of the first occurrence, 0 when absent), answered by a hash index of the list's
// substrings of one length instead of a scan of the whole list for every row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Index of all substrings of one byte length that start where instr() tests a match: every byte
// (byte mode) or every UTF-8 character start (text mode).
class SubstringIndex
{
public:
    SubstringIndex(std::string_view text, std::size_t keyLength, bool textMode);
    std::int64_t find(std::string_view key) const;  // key.size() must equal keyLength
    std::size_t keyLength() const { return m_keyLength; }

private:
    struct Slot { std::uint32_t offset; std::uint32_t position; };  // position 0 = empty
    std::uint64_t hashOf(const char *bytes) const;
    std::string_view m_text;
    std::size_t m_keyLength;
    std::uint64_t m_mask = 0;
    std::vector<Slot> m_slots;
};

// One list value: owns a copy of its bytes and builds an index per key length once a length has
// been asked for twice (a single search costs no more than building an index).
class KeyListSearch
{
public:
    KeyListSearch(std::string_view text, bool textMode);
    std::int64_t find(std::string_view key);
    std::string_view text() const { return m_text; }
    bool textMode() const { return m_textMode; }

    // Same algorithm as SQLite's built-in instr() on the given bytes.
    static std::int64_t scan(std::string_view haystack, std::string_view needle, bool textMode);

private:
    static constexpr std::size_t kMinIndexedLength = 256;  // shorter lists: a scan is cheaper
    static constexpr std::size_t kMaxIndexedLength = 256u << 20;
    static constexpr int kMaxIndexes = 8;
    std::string m_text;
    bool m_textMode;
    struct LengthEntry { std::size_t length; int requests; std::unique_ptr<SubstringIndex> index; };
    std::vector<LengthEntry> m_lengths;
};
