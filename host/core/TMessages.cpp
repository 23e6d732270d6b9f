/*
 * Turns a screen's lines of key and text into a hash that Msg searches, and keeps the raw lines
 * beside it. Both loaders end in setMessages, which replaces the whole table; a bad line, a
 * repeated key or an unknown key is logged, not thrown.
 */
#include "host/core/TMessages.h"

#include <QFile>
#include <QLoggingCategory>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcMessages, "erp.messages")

TMessages::TMessages(QObject *parent) : QObject(parent) {}

void TMessages::setMessages(const QStringList &lines)
{
    lines_ = lines;
    texts_.clear();
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        const qsizetype bar = line.indexOf(QLatin1Char('|'));
        // Position 0 would mean an empty key, so it is refused like a missing bar (-1).
        if (bar <= 0) {
            qCWarning(lcMessages) << "tabela de mensagens" << objectName() << ": linha sem chave ignorada:" << line;
            continue;
        }
        const QString key = line.left(bar).trimmed();
        // The first entry wins: of a|x and then a|y, Msg gives x.
        if (texts_.contains(key))
            qCWarning(lcMessages) << "tabela de mensagens" << objectName() << ": chave repetida" << key;
        else
            texts_.insert(key, line.mid(bar + 1));
    }
}

void TMessages::LoadFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Não foi possível ler a tabela de mensagens %1.").arg(path).toStdString());
    QString content = QString::fromUtf8(file.readAll());
    content.remove(QLatin1Char('\r'));
    // One final newline is dropped, as split would turn it into an extra empty line in Messages().
    if (content.endsWith(QLatin1Char('\n')))
        content.chop(1);
    setMessages(content.split(QLatin1Char('\n')));
}

void TMessages::LoadForScreen(const QString &screenCode)
{
    const QString base = QStringLiteral(":/messages/") + screenCode;
    LoadFromFile(QFile::exists(base) ? base : base + QStringLiteral(".msg"));
}

QString TMessages::Msg(const QString &key) const
{
    const auto it = texts_.constFind(key);
    if (it != texts_.constEnd())
        return *it;
    qCWarning(lcMessages) << "tabela de mensagens" << objectName() << ": chave desconhecida" << key;
    return QStringLiteral("[?%1]").arg(key);
}
