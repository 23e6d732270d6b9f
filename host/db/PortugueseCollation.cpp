#include "host/db/PortugueseCollation.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// A code point's weights: primary the base letter in lower case, secondary the accent (0 when
// none: the lower-case letter with its accent otherwise), tertiary 1 for upper case; mark tells
// a combining mark, which the levels skip.
struct Weights
{
    char32_t primary;
    char32_t secondary;
    char32_t tertiary;
    bool mark;
};

char32_t baseLetter(char32_t c)
{
    // Canonical decompositions put the base letter first: 'ǖ' -> 'ü' + macron -> 'u' + diaeresis.
    for (int depth = 0; depth < 4; ++depth) {
        if (QChar::decompositionTag(c) != QChar::Canonical)
            break;
        const QString d = QChar::decomposition(c);
        if (d.isEmpty())
            break;
        c = d.at(0).isHighSurrogate() && d.size() > 1 ? QChar::surrogateToUcs4(d.at(0), d.at(1)) : d.at(0).unicode();
    }
    return c;
}

Weights computeWeights(char32_t c)
{
    const char32_t folded = QChar::toCaseFolded(c);
    const char32_t primary = QChar::toCaseFolded(baseLetter(c));
    return {primary, folded == primary ? 0 : folded, QChar::isUpper(c) ? 1u : 0u, QChar::isMark(c)};
}

// Latin letters with accents cover the names; others are worked out as they come.
constexpr char32_t kTableSize = 0x250;

const std::array<Weights, kTableSize> &table()
{
    static const std::array<Weights, kTableSize> weights = [] {
        std::array<Weights, kTableSize> t{};
        for (char32_t c = 0; c < kTableSize; ++c)
            t[c] = computeWeights(c);
        return t;
    }();
    return weights;
}

Weights weightsOf(char32_t c)
{
    return c < kTableSize ? table()[c] : computeWeights(c);
}

// Reads the code point at pos and moves past it; a byte that starts no valid sequence is read as itself.
char32_t nextCodePoint(std::string_view s, std::size_t &pos)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(pos);
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || pos + length > s.size()) {
        ++pos;
        return lead;
    }
    char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(pos + i);
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return lead;
        }
        c = (c << 6) | (next & 0x3F);
    }
    pos += length;
    return c;
}

// The next code point that is not a combining mark (its letter already carries it when the text
// is composed); false at the end of the text.
bool nextLetter(std::string_view s, std::size_t &pos, char32_t &c)
{
    while (pos < s.size()) {
        c = nextCodePoint(s, pos);
        if (!(c < kTableSize ? table()[c].mark : QChar::isMark(c)))
            return true;
    }
    return false;
}

// One level: the texts' weights at that level compared in order. Runs of ASCII (never a mark)
// are compared byte by byte without decoding; a byte of a longer sequence, or a mark after an
// ASCII letter, goes through the decoding path.
int compareLevel(std::string_view a, std::string_view b, char32_t Weights::*level)
{
    const auto &weights = table();
    std::size_t i = 0, j = 0;
    for (;;) {
        while (i < a.size() && j < b.size()) {
            const auto x = static_cast<unsigned char>(a[i]);
            const auto y = static_cast<unsigned char>(b[j]);
            if ((x | y) >= 0x80)
                break;
            if (x != y) {
                const char32_t wx = weights[x].*level;
                const char32_t wy = weights[y].*level;
                if (wx != wy)
                    return wx < wy ? -1 : 1;
            }
            ++i;
            ++j;
        }
        char32_t ca = 0, cb = 0;
        const bool moreA = nextLetter(a, i, ca);
        const bool moreB = nextLetter(b, j, cb);
        if (!moreA || !moreB)
            return moreA == moreB ? 0 : moreA ? 1 : -1;
        const char32_t wa = weightsOf(ca).*level;
        const char32_t wb = weightsOf(cb).*level;
        if (wa != wb)
            return wa < wb ? -1 : 1;
    }
}

}  // namespace

int ComparePortuguese(std::string_view a, std::string_view b)
{
    // Identical texts are equal on every level (sorting compares a name with itself often).
    if (a == b)
        return 0;
    for (char32_t Weights::*level : {&Weights::primary, &Weights::secondary, &Weights::tertiary})
        if (const int order = compareLevel(a, b, level))
            return order;
    const int bytes = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (bytes)
        return bytes < 0 ? -1 : 1;
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}
