#pragma once
// A scanner for the plain form of a UTF-8 data packet: the rows section is read straight from the
// document bytes, the rest is left to the XML parser. Anything outside that plain form (comments,
// CDATA, text, processing instructions, a DTD, unknown references, malformed markup) makes it give
// up, and the caller reads the document through the DOM instead. Markup is only taken in ASCII, so
// the section is valid UTF-8 when the values marked uncheckedUtf8 are.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace packetscan {

// Byte range of the content of the root element's first ROWDATA (between its start and end tags).
struct RowSection {
    size_t begin = 0;
    size_t end = 0;
};

// The section when the whole document is in the plain form (markup checked, not rows); nullopt otherwise.
std::optional<RowSection> findRowSection(const char *doc, size_t size);

// Whether the n bytes at a and b are equal, with a few loads instead of a call for short runs.
inline bool sameBytes(const char *a, const char *b, size_t n)
{
    auto load8 = [](const char *p) { std::uint64_t v; std::memcpy(&v, p, 8); return v; };
    auto load4 = [](const char *p) { std::uint32_t v; std::memcpy(&v, p, 4); return v; };
    if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8)
            if (load8(a + i) != load8(b + i))
                return false;
        return load8(a + n - 8) == load8(b + n - 8);
    }
    if (n >= 4)
        return load4(a) == load4(b) && load4(a + n - 4) == load4(b + n - 4);
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// One attribute of a ROW, value with references and white space already replaced as an XML
// parser does. Neither is '\0'-terminated.
struct RowAttribute {
    const char *name;
    size_t nameLength;
    const char *value;
    size_t valueLength;
    // The value lies in the scanned document, and the 15 bytes after it may be read.
    bool inDocument = false;
    // The value holds bytes that are not ASCII, not yet checked to be UTF-8.
    bool uncheckedUtf8 = false;
    // Index of the name among the expected names (RowScanner::expectNames); kNotLookedUp when
    // the name was not met in the form "name=".
    static constexpr int kNotLookedUp = -1;
    int expected = kNotLookedUp;
};

// Reads the self-closing ROW elements of a section one at a time.
class RowScanner {
public:
    // docEnd: end of the readable document around the section.
    RowScanner(const char *begin, const char *end, const char *docEnd) : p_(begin), end_(end), docEnd_(docEnd) {}
    // Names the rows are expected to hold, mostly in this order (the declared columns): one met
    // where a name starts, followed by '=', is taken without being scanned. Names outside the
    // plain ASCII form are never matched.
    void expectNames(const std::vector<std::string> &names);
    // Upper bound of the rows left (every '<' of a plain section starts one).
    size_t rowsLeft() const;
    // Fills attributes (in document order) with the next row; false at the end of the section.
    // Sets failed() and returns false on anything outside the plain form.
    bool next(std::vector<RowAttribute> &attributes);
    bool failed() const { return failed_; }

private:
    bool stop();
    int matchExpected(const char *p);
    const char *p_;
    const char *end_;
    const char *docEnd_;
    bool failed_ = false;
    std::vector<char> decoded_; // values that needed replacing, for the row being read
    std::vector<std::pair<size_t, size_t>> decodedAt_; // attribute, offset of its value in decoded_
    std::vector<std::string> expected_; // each name followed by '='
    size_t nextExpected_ = 0;
};

} // namespace packetscan
