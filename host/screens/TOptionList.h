#pragma once
// The option list of the standard filter screen: name=value lines. Setting a value to the empty
// string removes its name; an absent name reads as the empty string.
#include <QString>
#include <QStringList>

class TOptionList {
public:
    QString Value(const QString &name) const;
    void setValue(const QString &name, const QString &value);
    QStringList Names() const;
    const QStringList &Lines() const { return lines_; }
    void setLines(const QStringList &lines) { lines_ = lines; }
    void Clear() { lines_.clear(); }
    bool IsEmpty() const { return lines_.isEmpty(); }

private:
    int indexOf(const QString &name) const;
    QStringList lines_;
};
