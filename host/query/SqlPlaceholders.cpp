/*
 * Walks the SQL text once from left to right and collects the names that follow a colon.
 * closingQuote holds the character that ends the quoted stretch being skipped and is null outside
 * one, so an unclosed quote hides the rest of the text.
 */
#include "host/query/SqlPlaceholders.h"

namespace {

bool isNameChar(QChar ch) {
    const char16_t u = ch.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

} // namespace

QStringList sqlPlaceholders(const QString &sql, bool bracketsAreText) {
    QStringList names;
    QChar closingQuote;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar ch = sql.at(i);
        if (!closingQuote.isNull()) {
            // "]]" inside brackets is an escaped bracket; a doubled quote simply closes and reopens.
            if (ch == closingQuote) {
                if (closingQuote == u']' && i + 1 < n && sql.at(i + 1) == u']')
                    ++i;
                else
                    closingQuote = QChar();
            }
            ++i;
            continue;
        }
        // In "x::int" neither colon starts a name: the first is followed by a colon, the second is
        // preceded by one.
        if (ch == u':' && (i == 0 || sql.at(i - 1) != u':') && i + 1 < n && isNameChar(sql.at(i + 1))) {
            qsizetype end = i + 2;
            while (end < n && isNameChar(sql.at(end)))
                ++end;
            const QString name = sql.mid(i + 1, end - i - 1);
            // This comparison is case-sensitive, so ":id" and ":ID" give two entries.
            if (!names.contains(name))
                names << name;
            i = end;
            continue;
        }
        if (ch == u'\'' || ch == u'"' || ch == u'`')
            closingQuote = ch;
        else if (!bracketsAreText && ch == u'[')
            closingQuote = u']';
        ++i;
    }
    return names;
}
