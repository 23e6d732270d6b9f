#pragma once
// A screen's message table: one "key|text" entry per line, loaded from the screen's
// resource file (e.g. ":/messages/CMP08100") or from a string list. Every user-visible
// text of a screen is fetched by key with Msg.
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class TMessages : public QObject {
    Q_OBJECT
public:
    explicit TMessages(QObject *parent = nullptr);

    // Replaces the entries with those of lines ("key|text"; lines without a bar are ignored with a log line).
    void setMessages(const QStringList &lines);
    const QStringList &Messages() const { return lines_; }

    // Loads a resource or file of UTF-8 "key|text" lines. Throws std::runtime_error when it cannot be read.
    void LoadFromFile(const QString &path);
    // Loads ":/messages/<screenCode>" (or the same with ".msg"). Throws when neither exists.
    void LoadForScreen(const QString &screenCode);

    // The text after the bar exactly as written (leading blanks kept). An unknown key gives "[?key]"
    // and a warning in the log.
    QString Msg(const QString &key) const;
    bool Contains(const QString &key) const { return texts_.contains(key); }

private:
    QStringList lines_;
    QHash<QString, QString> texts_;
};
