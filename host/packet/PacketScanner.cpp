#include "host/packet/PacketScanner.h"
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace packetscan {

namespace {

enum : unsigned char { kSpace = 1, kNameStart = 2, kNameChar = 4, kValueStop = 8 };

// ASCII names only: every one of them is also a name for the XML parser. kValueStop marks the
// bytes a value cannot simply be copied over.
constexpr auto kClasses = [] {
    std::array<unsigned char, 256> t{};
    for (char c : {' ', '\t', '\n', '\r'})
        t[static_cast<unsigned char>(c)] |= kSpace;
    for (int c = 0; c < 256; ++c) {
        const bool start = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
        if (start)
            t[size_t(c)] |= kNameStart | kNameChar;
        if ((c >= '0' && c <= '9') || c == '-' || c == '.')
            t[size_t(c)] |= kNameChar;
    }
    for (char c : {'"', '\'', '&', '<', '\0', '\t', '\n', '\r'})
        t[static_cast<unsigned char>(c)] |= kValueStop;
    return t;
}();

bool is(char c, unsigned char kind) { return kClasses[static_cast<unsigned char>(c)] & kind; }
bool isSpace(char c) { return is(c, kSpace); }
bool isNameStart(char c) { return is(c, kNameStart); }
bool isNameChar(char c) { return is(c, kNameChar); }

const char *skipSpace(const char *p, const char *end)
{
    while (p < end && static_cast<unsigned char>(*p) <= ' ' && isSpace(*p)) // most bytes fail the first test
        ++p;
    return p;
}

#ifdef __SSE2__
// Bit i set when byte i is a name character (see kClasses).
unsigned nameCharMask(const char *p)
{
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i lower = _mm_or_si128(x, _mm_set1_epi8(0x20)); // bytes above 0x7F stay negative
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                         _mm_cmplt_epi8(lower, _mm_set1_epi8('z' + 1)));
    // '-', '.', the digits and ':' are 0x2D to 0x3A, but for '/'
    const __m128i punctuationOrDigit = _mm_andnot_si128(
        _mm_cmpeq_epi8(x, _mm_set1_epi8('/')),
        _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('-' - 1)), _mm_cmplt_epi8(x, _mm_set1_epi8(':' + 1))));
    return unsigned(_mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(letter, punctuationOrDigit), _mm_cmpeq_epi8(x, _mm_set1_epi8('_')))));
}
#endif

// End of the name at p, or nullptr when there is none.
const char *scanName(const char *p, const char *end)
{
    if (p >= end || !isNameStart(*p))
        return nullptr;
    ++p;
#ifdef __SSE2__
    for (; end - p >= 16; p += 16)
        if (const unsigned other = ~nameCharMask(p) & 0xFFFF)
            return p + __builtin_ctz(other);
#endif
    while (p < end && isNameChar(*p))
        ++p;
    return p;
}

// The markup of the document outside the rows: the declaration, then elements with quoted
// attributes and white space between them, nothing else. Values are left to the XML parser.
class MarkupScanner {
public:
    MarkupScanner(const char *doc, size_t size) : doc_(doc), p_(doc), end_(doc + size) {}

    std::optional<RowSection> run()
    {
        if (end_ - p_ >= 6 && std::memcmp(p_, "<?xml", 5) == 0 && isSpace(p_[5])) {
            const char *close = static_cast<const char *>(memmem(p_, size_t(end_ - p_), "?>", 2));
            if (!close || std::memchr(p_, 0, size_t(close - p_)))
                return std::nullopt;
            p_ = close + 2;
        }
        RowSection section;
        bool found = false;
        bool rootDone = false;
        while (true) {
            p_ = skipSpace(p_, end_);
            if (p_ == end_)
                return found && rootDone ? std::optional(section) : std::nullopt;
            if (*p_ != '<' || end_ - p_ < 2 || rootDone)
                return std::nullopt;
            if (p_[1] == '/') {
                const char *nameEnd = scanName(p_ + 2, end_);
                if (!nameEnd || open_.empty() || open_.back() != std::string_view(p_ + 2, size_t(nameEnd - p_ - 2)))
                    return std::nullopt;
                p_ = skipSpace(nameEnd, end_);
                if (p_ == end_ || *p_ != '>')
                    return std::nullopt;
                ++p_;
                open_.pop_back();
                rootDone = open_.empty();
                continue;
            }
            const char *nameEnd = scanName(p_ + 1, end_);
            if (!nameEnd)
                return std::nullopt;
            const std::string_view name(p_ + 1, size_t(nameEnd - p_ - 1));
            p_ = nameEnd;
            bool selfClosing = false;
            if (!skipAttributes(selfClosing))
                return std::nullopt;
            if (selfClosing)
                continue;
            open_.push_back(name);
            if (!found && open_.size() == 2 && name == "ROWDATA") {
                // The rows end at the first end tag: a plain section holds no other '<' than its rows'.
                section.begin = size_t(p_ - doc_);
                const char *close = lastRowDataEnd(p_);
                if (!close)
                    return std::nullopt;
                section.end = size_t(close - doc_);
                p_ = close;
                found = true;
            }
        }
    }

private:
    // The last "</ROWDATA" at or after from: the rows end there, before the short tail of the
    // document. Should it not be the first, the row scanner meets the first and gives up.
    const char *lastRowDataEnd(const char *from) const
    {
        static constexpr std::string_view tag = "</ROWDATA";
        for (const char *p = end_; p > from;) {
            p = static_cast<const char *>(memrchr(from, '<', size_t(p - from)));
            if (!p)
                return nullptr;
            if (size_t(end_ - p) >= tag.size() && std::string_view(p, tag.size()) == tag)
                return p;
        }
        return nullptr;
    }

    // Attributes after an element name, up to and past '>' or "/>".
    bool skipAttributes(bool &selfClosing)
    {
        while (true) {
            const char *afterSpace = skipSpace(p_, end_);
            if (afterSpace == end_)
                return false;
            if (*afterSpace == '>') {
                p_ = afterSpace + 1;
                return true;
            }
            if (*afterSpace == '/') {
                if (end_ - afterSpace < 2 || afterSpace[1] != '>')
                    return false;
                p_ = afterSpace + 2;
                selfClosing = true;
                return true;
            }
            if (afterSpace == p_)
                return false; // attributes are separated by white space
            const char *nameEnd = scanName(afterSpace, end_);
            if (!nameEnd)
                return false;
            p_ = skipSpace(nameEnd, end_);
            if (p_ == end_ || *p_ != '=')
                return false;
            p_ = skipSpace(p_ + 1, end_);
            if (p_ == end_ || (*p_ != '"' && *p_ != '\''))
                return false;
            const char quote = *p_++;
            const char *close = static_cast<const char *>(std::memchr(p_, quote, size_t(end_ - p_)));
            if (!close || std::memchr(p_, 0, size_t(close - p_)))
                return false;
            p_ = close + 1;
        }
    }

    const char *doc_;
    const char *p_;
    const char *end_;
    std::vector<std::string_view> open_;
};

void appendUtf8(std::vector<char> &out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

// Replaces the reference at p (at '&'); returns its end, or nullptr for any reference outside
// the five predefined ones and well-formed character references to characters XML allows.
const char *decodeReference(const char *p, const char *end, std::vector<char> &out)
{
    const std::string_view rest(p, size_t(end - p));
    static constexpr struct {
        std::string_view text;
        char value;
    } kNamed[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    for (const auto &n : kNamed)
        if (rest.substr(0, n.text.size()) == n.text) {
            out.push_back(n.value);
            return p + n.text.size();
        }
    if (rest.size() < 4 || rest[1] != '#')
        return nullptr;
    const bool hex = rest[2] == 'x';
    const char *q = p + (hex ? 3 : 2);
    std::uint32_t cp = 0;
    int digits = 0;
    for (; q < end && *q != ';'; ++q, ++digits) {
        unsigned d;
        if (*q >= '0' && *q <= '9')
            d = unsigned(*q - '0');
        else if (hex && (*q | 0x20) >= 'a' && (*q | 0x20) <= 'f')
            d = unsigned((*q | 0x20) - 'a' + 10);
        else
            return nullptr;
        if (digits >= 8)
            return nullptr;
        cp = cp * (hex ? 16 : 10) + d;
    }
    if (q == end || digits == 0 || cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return nullptr;
    appendUtf8(out, cp);
    return q + 1;
}

// First byte at or after p that a value cannot be copied over (see kValueStop), or end; sets
// nonAscii when a byte before it is not ASCII.
const char *skipPlainValue(const char *p, const char *end, bool &nonAscii)
{
#ifdef __SSE2__
    // Sixteen bytes at a time: quotes, '&', '<' and every byte up to '\r' stop the copy.
    const __m128i dquote = _mm_set1_epi8('"'), squote = _mm_set1_epi8('\''), amp = _mm_set1_epi8('&'),
                  lt = _mm_set1_epi8('<'), control = _mm_set1_epi8('\r');
    unsigned high = 0;
    while (end - p >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i stop = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(x, dquote), _mm_cmpeq_epi8(x, squote)),
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, amp), _mm_cmpeq_epi8(x, lt)),
                         _mm_cmpeq_epi8(_mm_min_epu8(x, control), x)));
        const unsigned xHigh = unsigned(_mm_movemask_epi8(x));
        if (const unsigned mask = unsigned(_mm_movemask_epi8(stop))) {
            const unsigned at = unsigned(__builtin_ctz(mask));
            nonAscii = nonAscii || (high | (xHigh & ((1u << at) - 1))) != 0;
            return p + at;
        }
        high |= xHigh;
        p += 16;
    }
    nonAscii = nonAscii || high != 0;
#endif
    while (p < end && !is(*p, kValueStop)) {
        nonAscii = nonAscii || (*p & 0x80);
        ++p;
    }
    return p;
}

// Number of '<' in [p, end).
size_t countOpenings(const char *p, const char *end)
{
    size_t n = 0;
#ifdef __SSE2__
    // Matches subtracted byte-wise (-1 each), summed every 255 blocks before a counter can wrap.
    const __m128i lt = _mm_set1_epi8('<'), zero = _mm_setzero_si128();
    while (end - p >= 16) {
        __m128i counts = zero;
        for (int k = 0; k < 255 && end - p >= 16; ++k, p += 16)
            counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), lt));
        const __m128i sums = _mm_sad_epu8(counts, zero);
        n += size_t(_mm_cvtsi128_si32(sums)) + size_t(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    for (; p < end; ++p)
        n += *p == '<';
    return n;
}

} // namespace

std::optional<RowSection> findRowSection(const char *doc, size_t size)
{
    return MarkupScanner(doc, size).run();
}

void RowScanner::expectNames(const std::vector<std::string> &names)
{
    expected_.clear();
    for (const std::string &name : names) {
        const char *end = name.data() + name.size();
        const bool plain = scanName(name.data(), end) == end;
        expected_.push_back(plain ? name + '=' : std::string()); // an empty pattern never matches
    }
}

// Index of the expected name that starts at p, from the one after the last match on.
int RowScanner::matchExpected(const char *p)
{
    const size_t n = expected_.size();
    for (size_t i = 0, k = nextExpected_; i < n; ++i, k = k + 1 == n ? 0 : k + 1) {
        const std::string &pattern = expected_[k];
        if (!pattern.empty() && size_t(end_ - p) > pattern.size() && sameBytes(p, pattern.data(), pattern.size())) {
            nextExpected_ = k + 1 == n ? 0 : k + 1;
            return int(k);
        }
    }
    return RowAttribute::kNotLookedUp;
}

size_t RowScanner::rowsLeft() const
{
    return countOpenings(p_, end_);
}

bool RowScanner::stop()
{
    failed_ = true;
    return false;
}

bool RowScanner::next(std::vector<RowAttribute> &attributes)
{
    attributes.clear();
    decoded_.clear();
    decodedAt_.clear();
    nextExpected_ = 0;
    p_ = skipSpace(p_, end_);
    if (p_ == end_)
        return false;
    if (end_ - p_ < 5 || std::memcmp(p_, "<ROW", 4) != 0)
        return stop();
    p_ += 4;
    while (true) {
        const char *afterSpace = skipSpace(p_, end_);
        if (afterSpace == end_)
            return stop();
        if (*afterSpace == '/') {
            if (end_ - afterSpace < 2 || afterSpace[1] != '>')
                return stop();
            p_ = afterSpace + 2;
            break;
        }
        if (afterSpace == p_)
            return stop(); // "<ROWS", '>' (a row with content) or attributes not apart
        const char *name = afterSpace;
        const char *nameEnd;
        int expected = RowAttribute::kNotLookedUp;
        if (const size_t k = nextExpected_; k < expected_.size()) { // most often the one after the last
            const std::string &pattern = expected_[k];
            if (!pattern.empty() && size_t(end_ - name) > pattern.size()
                && sameBytes(name, pattern.data(), pattern.size())) {
                expected = int(k);
                nextExpected_ = k + 1 == expected_.size() ? 0 : k + 1;
            } else {
                expected = matchExpected(name);
            }
        }
        if (expected != RowAttribute::kNotLookedUp) {
            nameEnd = name + expected_[size_t(expected)].size() - 1;
            p_ = nameEnd + 1; // past '='
        } else {
            nameEnd = scanName(name, end_);
            if (!nameEnd)
                return stop();
            p_ = skipSpace(nameEnd, end_);
            if (p_ == end_ || *p_ != '=')
                return stop();
            ++p_;
        }
        p_ = skipSpace(p_, end_);
        if (p_ == end_ || (*p_ != '"' && *p_ != '\''))
            return stop();
        const char quote = *p_++;
        const char *value = p_;
        size_t at = SIZE_MAX;
        bool nonAscii = false;
        p_ = skipPlainValue(p_, end_, nonAscii);
        while (true) {
            if (p_ == end_)
                return stop();
            const char c = *p_;
            if (c == quote)
                break;
            if (c == '&' || c == '\t' || c == '\n' || c == '\r') {
                // From here on the value is rebuilt: references replaced, each of tab, line feed,
                // carriage return and CR LF read as one space.
                if (at == SIZE_MAX) {
                    at = decoded_.size();
                    decoded_.insert(decoded_.end(), value, p_);
                }
                if (c == '&') {
                    p_ = decodeReference(p_, end_, decoded_);
                    if (!p_)
                        return stop();
                    continue;
                }
                decoded_.push_back(' ');
                p_ += c == '\r' && end_ - p_ >= 2 && p_[1] == '\n' ? 2 : 1;
                continue;
            }
            if (c == '<' || c == '\0')
                return stop();
            if (at != SIZE_MAX)
                decoded_.push_back(c);
            nonAscii = nonAscii || (c & 0x80);
            ++p_;
        }
        const size_t length = at == SIZE_MAX ? size_t(p_ - value) : decoded_.size() - at;
        const bool inDocument = at == SIZE_MAX && docEnd_ - p_ >= 15;
        if (at != SIZE_MAX)
            decodedAt_.push_back({attributes.size(), at});
        attributes.push_back({name, size_t(nameEnd - name), value, length, inDocument, nonAscii, expected});
        ++p_;
        if (p_ < end_ && !isSpace(*p_) && *p_ != '/' && *p_ != '>')
            return stop();
    }
    for (const auto &[attribute, at] : decodedAt_) // decoded_ no longer grows
        attributes[attribute].value = decoded_.data() + at;
    return true;
}

} // namespace packetscan
