/*
 * Writes and reads lists of quoted, comma-separated keys. BuildKeyList and both readers keep a set
 * of seen keys beside the ordered result, so duplicates drop out while the first occurrence keeps
 * its place. ParseKeyList hands the text to a strict reader that throws at the first deviation, or
 * to a lenient one that drops bad pieces.
 */
#include "host/keys/KeyList.h"

#include <QSet>

namespace {

bool isControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7f;
}

QStringList readStrictly(const QString &text, int maxKeyLength)
{
    QStringList keys;
    QSet<QString> seen;
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool first = true;
    while (i < n) {
        if (!first) {
            if (text[i] != u',')
                throw EKeyListError(i, "expected a comma");
            ++i;
        }
        first = false;
        // This also catches a trailing comma: after 'A', the index is at the end and no quote
        // follows.
        if (i >= n || text[i] != u'\'')
            throw EKeyListError(i, "expected an opening quote");
        const qsizetype start = ++i;
        while (i < n && text[i] != u'\'') {
            if (text[i] == u',' || isControl(text[i]))
                throw EKeyListError(i, "comma or control character inside a key");
            ++i;
        }
        if (i >= n)
            throw EKeyListError(i, "missing closing quote");
        const QString key = text.mid(start, i - start);
        ++i;
        if (key.isEmpty())
            throw EKeyListError(start, "empty key");
        // Length counts code points, so a character stored as a surrogate pair counts once.
        if (maxKeyLength > 0 && key.toUcs4().size() > maxKeyLength)
            throw EKeyListError(start, "key longer than allowed");
        if (!seen.contains(key)) {
            seen.insert(key);
            keys.append(key);
        }
    }
    return keys;
}

QStringList readLeniently(const QString &text, int maxKeyLength)
{
    QStringList keys;
    QSet<QString> seen;
    for (const QString &piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString item = piece.trimmed();
        // The shortest usable piece is a quote, one character and a quote; '' has size 2 and is
        // skipped as empty.
        if (item.size() < 3 || !item.startsWith(QLatin1Char('\'')) || !item.endsWith(QLatin1Char('\'')))
            continue;
        const QString key = item.mid(1, item.size() - 2);
        if (maxKeyLength > 0 && key.toUcs4().size() > maxKeyLength)
            continue;
        if (!seen.contains(key)) {
            seen.insert(key);
            keys.append(key);
        }
    }
    return keys;
}

} // namespace

bool IsListableKey(const QString &key)
{
    return !key.contains(QLatin1Char('\'')) && !key.contains(QLatin1Char(','));
}

QString BuildKeyList(const QStringList &keys)
{
    // Keys are written without escaping, so each must already satisfy IsListableKey or the list
    // would split differently when read.
    QString list;
    QSet<QString> seen;
    for (const QString &key : keys) {
        if (seen.contains(key))
            continue;
        seen.insert(key);
        if (!list.isEmpty())
            list += QLatin1Char(',');
        list += QLatin1Char('\'') + key + QLatin1Char('\'');
    }
    return list;
}

QStringList ParseKeyList(const QString &keyList, const KeyListReading &reading)
{
    return reading.lenient ? readLeniently(keyList, reading.maxKeyLength)
                           : readStrictly(keyList, reading.maxKeyLength);
}
