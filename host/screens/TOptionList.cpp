/*
 * Keeps options as plain "name=value" strings and finds them by scanning for the first '='. Reads
 * and writes share one case-insensitive lookup, so "Cor" and "COR" are the same option.
 */
#include "host/screens/TOptionList.h"

int TOptionList::indexOf(const QString &name) const
{
    // A line without '=' cannot match, and the first match wins.
    for (int i = 0; i < lines_.size(); ++i) {
        const qsizetype eq = lines_[i].indexOf(QLatin1Char('='));
        if (eq >= 0 && lines_[i].left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString TOptionList::Value(const QString &name) const
{
    // Only the first '=' separates, so "A=B=C" read as A gives "B=C".
    const int i = indexOf(name);
    return i < 0 ? QString() : lines_[i].mid(lines_[i].indexOf(QLatin1Char('=')) + 1);
}

void TOptionList::setValue(const QString &name, const QString &value)
{
    const int i = indexOf(name);
    if (value.isEmpty()) {
        if (i >= 0)
            lines_.removeAt(i);
        return;
    }
    // An existing line keeps its position but takes the caller's spelling of the name.
    const QString line = name + QLatin1Char('=') + value;
    if (i >= 0)
        lines_[i] = line;
    else
        lines_ << line;
}

QStringList TOptionList::Names() const
{
    QStringList names;
    for (const QString &line : lines_) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            names << line.left(eq);
    }
    return names;
}
