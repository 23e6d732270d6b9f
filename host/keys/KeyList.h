#pragma once
// Key lists: the chosen keys, each in single quotes, joined by commas ('1058SP','1058RJ').
// Empty means nothing chosen. A key holding a quote or a comma cannot stand in a list.
// The one reading and writing of key lists, shared by the client and the application server.
#include <QString>
#include <QStringList>
#include <stdexcept>

// Whether key can be put in a key list (no quote, no comma).
bool IsListableKey(const QString &key);

// The key list of keys, in the order given, each key once.
QString BuildKeyList(const QStringList &keys);

// A key list that does not follow the form: where (0-based, in UTF-16 units) and what was wrong.
class EKeyListError : public std::runtime_error {
public:
    EKeyListError(qsizetype position, const char *detail)
        : std::runtime_error(detail), position_(position) {}
    qsizetype position() const { return position_; }

private:
    qsizetype position_;
};

struct KeyListReading {
    // Keys longer than this (in characters) are refused; 0: no limit.
    int maxKeyLength = 0;
    // Skips the pieces that are not quoted keys instead of refusing the list, and allows blanks
    // around the commas. Only for lists a person may have edited, where showing the rest chosen
    // is better than refusing all of it.
    bool lenient = false;
};

// The keys of a key list, in order, each once. Strictly (the default): empty, or keys in single
// quotes joined by commas, each key non-empty, without commas or control characters, within
// maxKeyLength; anything else throws EKeyListError. Leniently: never throws.
QStringList ParseKeyList(const QString &keyList, const KeyListReading &reading = {});
