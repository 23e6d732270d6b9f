#pragma once
// A scanner for the plain form of a UTF-8 data packet: the rows section is read straight from the
// document bytes, the rest is left to the XML parser. Anything outside that plain form (comments,
// CDATA, text, processing instructions, a DTD, unknown references, malformed markup) makes it give
// up, and the caller reads the document through the DOM instead. Markup is only taken in ASCII, so
// the section is valid UTF-8 when the values marked uncheckedUtf8 are.
#include <cstddef>
#include <optional>
#include <vector>

namespace packetscan {

// Byte range of the content of the root element's first ROWDATA (between its start and end tags).
struct RowSection {
    size_t begin = 0;
    size_t end = 0;
};

// The section when the whole document is in the plain form (markup checked, not rows); nullopt otherwise.
std::optional<RowSection> findRowSection(const char *doc, size_t size);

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
};

// Reads the self-closing ROW elements of a section one at a time.
class RowScanner {
public:
    // docEnd: end of the readable document around the section.
    RowScanner(const char *begin, const char *end, const char *docEnd) : p_(begin), end_(end), docEnd_(docEnd) {}
    // Upper bound of the rows left (every '<' of a plain section starts one).
    size_t rowsLeft() const;
    // Fills attributes (in document order) with the next row; false at the end of the section.
    // Sets failed() and returns false on anything outside the plain form.
    bool next(std::vector<RowAttribute> &attributes);
    bool failed() const { return failed_; }

private:
    bool stop();
    const char *p_;
    const char *end_;
    const char *docEnd_;
    bool failed_ = false;
    std::vector<char> decoded_; // values that needed replacing, for the row being read
    std::vector<size_t> decodedAt_;
};

} // namespace packetscan
