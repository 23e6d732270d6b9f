/*
 * Turns database URLs into their parts and back, and supplies the Qt driver name and port for each
 * engine. parse() handles SQLite by prefix, since the rest is simply a path, and matches server
 * URLs with one pattern whose captures are then checked one by one. Errors go through invalidUrl,
 * which throws, so the code after such a call can rely on the check. toString() reverses the
 * adjustments parse() makes to IPv6 hosts and Firebird paths.
 */
#include "host/db/DatabaseUrl.h"

#include "host/db/DatabaseError.h"

#include <QRegularExpression>

namespace {

[[noreturn]] void invalidUrl(const QString &text, const QString &why)
{
    throw DatabaseError(QStringLiteral("Endereço de banco de dados inválido \"%1\": %2. Formatos aceitos: "
                                       "sqlite:ARQUIVO, postgresql://USUARIO@SERVIDOR:PORTA/BANCO, "
                                       "firebird://USUARIO@SERVIDOR:PORTA/ARQUIVO-OU-ALIAS.")
                            .arg(text, why));
}

// Shown in messages: the user part cut at ':' so that a password typed by mistake is never echoed.
QString safeForMessage(const QString &text)
{
    static const QRegularExpression withPassword(QStringLiteral("^([a-z]+://[^:/@]*):[^@]*@"));
    QString copy = text;
    copy.replace(withPassword, QStringLiteral("\\1:***@"));
    return copy;
}

}  // namespace

DatabaseUrl DatabaseUrl::parse(const QString &rawText)
{
    const QString text = rawText.trimmed();
    // Prepared before the checks, so that the errors below quote this text and not the raw input.
    const QString shown = safeForMessage(text);
    DatabaseUrl url;
    if (text.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive)) {
        url.engine = DatabaseEngine::SQLite;
        url.database = text.mid(7);
        if (url.database.startsWith(QLatin1String("//")))  // sqlite:///abs/path
            url.database = url.database.mid(2);
        if (url.database.isEmpty())
            invalidUrl(shown, QStringLiteral("falta o caminho do arquivo"));
        return url;
    }
    // The captures are scheme, optional user, host or bracketed IPv6 address, optional port, and
    // the remainder. The user part accepts ':' on purpose, so that a URL with a password gets its
    // own message further down instead of "unrecognized format".
    static const QRegularExpression server(
        QStringLiteral("^(postgresql|postgres|firebird)://(?:([^@/]*)@)?(\\[[^\\]]+\\]|[^:/@]+)(?::([0-9]{1,5}))?/(.+)$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = server.match(text);
    if (!m.hasMatch())
        invalidUrl(shown, QStringLiteral("formato não reconhecido"));
    const QString scheme = m.captured(1).toLower();
    url.engine = scheme == QLatin1String("firebird") ? DatabaseEngine::Firebird : DatabaseEngine::PostgreSQL;
    url.user = m.captured(2);
    if (url.user.contains(QLatin1Char(':')))
        invalidUrl(shown, QStringLiteral("a senha não pode constar do endereço; use a variável de ambiente ou o "
                                         "arquivo de senha"));
    url.host = m.captured(3);
    // Qt expects the bare address: "[::1]" has 5 characters, so the middle 3 give "::1".
    if (url.host.startsWith(QLatin1Char('[')))
        url.host = url.host.mid(1, url.host.size() - 2);
    if (!m.captured(4).isEmpty()) {
        // Five digits fit an int, but 99999 passes the pattern and is caught here. A typed 0 is
        // refused too, because 0 in the field stands for the default port.
        url.port = m.captured(4).toInt();
        if (url.port < 1 || url.port > 65535)
            invalidUrl(shown, QStringLiteral("porta fora do intervalo 1-65535"));
    }
    url.database = m.captured(5);
    // The last capture accepts slashes for the sake of Firebird paths, so they have to be excluded
    // here for PostgreSQL.
    if (url.engine == DatabaseEngine::PostgreSQL && url.database.contains(QLatin1Char('/')))
        invalidUrl(shown, QStringLiteral("nome de banco PostgreSQL com '/'"));
    // firebird://host/var/lib/x.fdb means the absolute path /var/lib/x.fdb unless it is a bare alias.
    if (url.engine == DatabaseEngine::Firebird && url.database.contains(QLatin1Char('/'))
        && !url.database.startsWith(QLatin1Char('/')) && !url.database.contains(QLatin1Char(':')))
        url.database.prepend(QLatin1Char('/'));
    return url;
}

QString DatabaseUrl::toString() const
{
    if (engine == DatabaseEngine::SQLite)
        return QStringLiteral("sqlite:") + database;
    QString s = engine == DatabaseEngine::Firebird ? QStringLiteral("firebird://") : QStringLiteral("postgresql://");
    if (!user.isEmpty())
        s += user + QLatin1Char('@');
    // A colon in the host means an IPv6 address; without brackets it would run into the port.
    s += host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    if (port)
        s += QLatin1Char(':') + QString::number(port);
    QString db = database;
    // The separator is added below, so "/var/lib/x.fdb" is written with one slash after the host,
    // and parse() restores the leading one.
    if (engine == DatabaseEngine::Firebird && db.startsWith(QLatin1Char('/')))
        db = db.mid(1);
    return s + QLatin1Char('/') + db;
}

QString DatabaseUrl::driverName() const
{
    switch (engine) {
    case DatabaseEngine::SQLite: return QStringLiteral("QSQLITE");
    case DatabaseEngine::PostgreSQL: return QStringLiteral("QPSQL");
    case DatabaseEngine::Firebird: return QStringLiteral("QIBASE");
    }
    return {};
}

int DatabaseUrl::effectivePort() const
{
    if (port)
        return port;
    switch (engine) {
    case DatabaseEngine::PostgreSQL: return 5432;
    case DatabaseEngine::Firebird: return 3050;
    case DatabaseEngine::SQLite: break;
    }
    // SQLite has no server and therefore no port.
    return 0;
}
