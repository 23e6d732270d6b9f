/*
 * Turns keys into one quoted, comma-separated string and back; nothing is escaped, so a key must
 * pass IsListableKey to come back whole.
 */
#include "host/ui/KeyList.h"

#include <QSet>

bool IsListableKey(const QString &key)
{
    return !key.contains(QLatin1Char('\'')) && !key.contains(QLatin1Char(','));
}

QString BuildKeyList(const QStringList &keys)
{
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

QStringList ParseKeyList(const QString &keyList)
{
    QStringList keys;
    for (const QString &piece : keyList.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString item = piece.trimmed();
        // A lone quote passes both startsWith and endsWith, so the size test keeps it out; ''
        // gives an empty key.
        if (item.size() >= 2 && item.startsWith(QLatin1Char('\'')) && item.endsWith(QLatin1Char('\'')))
            keys << item.mid(1, item.size() - 2);
    }
    return keys;
}
