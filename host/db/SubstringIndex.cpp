/*
 * Finds the position of a key in a text, counted from 1 as SQLite's instr() counts it, with 0 for
 * no match. KeyListSearch scans the text at first and, once a key length is asked for again,
 * builds a SubstringIndex holding the text's substrings of that length by first position. Both
 * routes must count positions alike, because find switches between them for the same text.
 */
#include "host/db/SubstringIndex.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint64_t kBase = 0x100000001b3ULL;

// UTF-8 continuation bytes have the form 10xxxxxx: in C3 A9 only C3 starts a character.
inline bool isCharStart(unsigned char c) { return (c & 0xC0) != 0x80; }

inline std::uint64_t mix(std::uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

}  // namespace

SubstringIndex::SubstringIndex(std::string_view text, std::size_t keyLength, bool textMode)
    : m_text(text), m_keyLength(keyLength)
{
    if (keyLength == 0 || keyLength > text.size())
        return;
    const std::size_t candidates = text.size() - keyLength + 1;
    // At least two slots per candidate leave free ones to end each probe; a text of 10 bytes and a
    // key of 3 give 8 candidates and 16 slots.
    std::size_t capacity = 16;
    while (capacity < candidates * 2)
        capacity <<= 1;
    m_slots.assign(capacity, Slot{0, 0});
    m_mask = capacity - 1;

    std::uint64_t power = 1;  // kBase^(keyLength-1)
    for (std::size_t i = 1; i < keyLength; ++i)
        power *= kBase;
    std::uint64_t h = hashOf(text.data());
    std::uint32_t position = 0;  // instr()'s count of tested positions
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    for (std::size_t off = 0;; ++off) {
        // Offset 0 counts even on a continuation byte, as in scan.
        if (off == 0 || !textMode || isCharStart(bytes[off])) {
            ++position;
            for (std::uint64_t s = mix(h) & m_mask;; s = (s + 1) & m_mask) {
                Slot &slot = m_slots[s];
                // Positions start at 1, so 0 marks a free slot.
                if (slot.position == 0) {
                    slot = Slot{static_cast<std::uint32_t>(off), position};
                    break;
                }
                if (std::memcmp(bytes + slot.offset, bytes + off, keyLength) == 0)
                    break;  // keep the first occurrence
            }
        }
        if (off + 1 >= candidates)
            break;
        // Rolls the hash one byte on in constant time: from "ab" to "bc" it drops a * kBase,
        // multiplies by kBase and adds c; unsigned wraparound keeps it equal to hashOf.
        h = (h - bytes[off] * power) * kBase + bytes[off + keyLength];
    }
}

std::uint64_t SubstringIndex::hashOf(const char *data) const
{
    std::uint64_t h = 0;
    for (std::size_t i = 0; i < m_keyLength; ++i)
        h = h * kBase + static_cast<unsigned char>(data[i]);
    return h;
}

std::int64_t SubstringIndex::find(std::string_view key) const
{
    if (m_slots.empty() || key.size() != m_keyLength)
        return 0;
    for (std::uint64_t s = mix(hashOf(key.data())) & m_mask;; s = (s + 1) & m_mask) {
        const Slot &slot = m_slots[s];
        if (slot.position == 0)
            return 0;
        if (std::memcmp(m_text.data() + slot.offset, key.data(), m_keyLength) == 0)
            return slot.position;
    }
}

KeyListSearch::KeyListSearch(std::string_view text, bool textMode) : m_text(text), m_textMode(textMode) {}

std::int64_t KeyListSearch::scan(std::string_view haystack, std::string_view needle, bool textMode)
{
    if (needle.empty())
        return 1;
    const auto *h = reinterpret_cast<const unsigned char *>(haystack.data());
    std::size_t remaining = haystack.size();
    std::int64_t n = 1;
    std::size_t at = 0;
    const auto first = static_cast<unsigned char>(needle.front());
    while (needle.size() <= remaining && (h[at] != first || std::memcmp(h + at, needle.data(), needle.size()) != 0)) {
        ++n;
        // Skips a whole character per counted position: "a" in "éa" is the third byte but gives 2.
        do {
            --remaining;
            ++at;
        } while (textMode && remaining > 0 && !isCharStart(h[at]));
    }
    return needle.size() > remaining ? 0 : n;
}

std::int64_t KeyListSearch::find(std::string_view key)
{
    if (key.empty())
        return 1;
    if (key.size() > m_text.size())
        return 0;
    if (m_text.size() < kMinIndexedLength || m_text.size() > kMaxIndexedLength)
        return scan(m_text, key, m_textMode);
    auto it = std::find_if(m_lengths.begin(), m_lengths.end(),
                           [&](const LengthEntry &e) { return e.length == key.size(); });
    if (it == m_lengths.end()) {
        if (static_cast<int>(m_lengths.size()) >= kMaxIndexes)
            return scan(m_text, key, m_textMode);
        m_lengths.push_back(LengthEntry{key.size(), 0, nullptr});
        it = m_lengths.end() - 1;
    }
    // Building costs a pass over the whole text, so a length asked for once is only scanned; the
    // second request builds the index.
    if (!it->index && ++it->requests >= 2)
        it->index = std::make_unique<SubstringIndex>(m_text, key.size(), m_textMode);
    return it->index ? it->index->find(key) : scan(m_text, key, m_textMode);
}
