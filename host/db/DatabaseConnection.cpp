/*
 * Opens, configures, names and closes Qt SQL connections. openDatabase checks the driver, drops
 * the connection that held the name, checks the file or resolves the password, and only then
 * registers and opens the new one. QSqlDatabase objects are shared handles into a registry, so
 * local copies are confined to inner blocks or cleared before removeDatabase runs. The URL text is
 * stored on the driver object, where databaseDisplayName finds it for messages.
 */
#include "host/db/DatabaseConnection.h"

#include "host/db/DatabaseError.h"
#include "host/db/SqliteFunctions.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

namespace {

// The URL each open connection was made from, for messages (QSqlDatabase does not keep it).
constexpr const char *kUrlProperty = "erp_database_url";

QString withoutSecret(QString text, const QString &password)
{
    // An empty password, as on SQLite, must not reach replace(), which would put the stars between
    // all characters.
    if (password.size() >= 3)
        text.replace(password, QStringLiteral("***"));
    return text;
}

QString driverMessage(const QSqlError &error)
{
    QString text = error.databaseText().trimmed();
    const QString driver = error.driverText().trimmed();
    if (text.isEmpty())
        return driver;
    // Some drivers repeat their own text inside the database text; it is put in front only when it
    // is not there yet.
    if (!driver.isEmpty() && !text.contains(driver))
        text = driver + QStringLiteral(": ") + text;
    return text;
}

void execPragma(QSqlDatabase &db, const QString &sql, const QString &name)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw DatabaseError(QStringLiteral("Não foi possível configurar o banco de dados %1 (%2): %3")
                                .arg(name, sql, driverMessage(q.lastError())));
}

void configureSqlite(QSqlDatabase &db, const DatabaseOpenOptions &options, const QString &name)
{
    registerSqliteFunctions(db);
    execPragma(db, QStringLiteral("PRAGMA busy_timeout = %1").arg(options.sqliteBusyTimeoutMs), name);
    // SQLite keeps this setting per connection, not in the file, so it has to be sent at each
    // open.
    execPragma(db, QStringLiteral("PRAGMA foreign_keys = ON"), name);
    QSqlQuery q(db);
    // WAL lets readers work while the server writes; a read-only or in-memory file keeps its mode.
    if (!q.exec(QStringLiteral("PRAGMA journal_mode = WAL")))
        throw DatabaseError(QStringLiteral("Não foi possível abrir o banco de dados %1 no modo WAL: %2")
                                .arg(name, driverMessage(q.lastError())));
}

}  // namespace

QSqlDatabase openDatabase(const QString &url, const QString &connectionName, const DatabaseOpenOptions &options)
{
    return openDatabase(DatabaseUrl::parse(url), connectionName, options);
}

QSqlDatabase openDatabase(const DatabaseUrl &url, const QString &connectionName, const DatabaseOpenOptions &options)
{
    const QString name = url.toString();
    if (!QSqlDatabase::isDriverAvailable(url.driverName()))
        throw DatabaseError(QStringLiteral("O driver %1 do Qt para o banco de dados %2 não está instalado.")
                                .arg(url.driverName(), name));
    // The driver test above leaves an existing connection alone; from here on it is gone, so a
    // later failure leaves the name unregistered.
    closeDatabase(connectionName);

    QString password;
    if (url.engine == DatabaseEngine::SQLite) {
        // SQLite creates a missing file when it opens it, so existence has to be tested before
        // open().
        if (!options.createSqliteFile && url.database != QLatin1String(":memory:") && !QFileInfo::exists(url.database))
            throw DatabaseError(QStringLiteral("O banco de dados %1 não existe (arquivo %2 não encontrado).")
                                    .arg(name, url.database));
    } else {
        // Resolved before addDatabase, so that a password error has no registered connection to
        // undo.
        password = resolveDatabasePassword(options.password, name);
    }

    {
        QSqlDatabase db = QSqlDatabase::addDatabase(url.driverName(), connectionName);
        db.setDatabaseName(url.database);
        if (url.engine != DatabaseEngine::SQLite) {
            db.setHostName(url.host);
            db.setPort(url.effectivePort());
            db.setUserName(url.user);
            db.setPassword(password);
            if (url.engine == DatabaseEngine::PostgreSQL)
                db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(options.connectTimeoutSeconds));
        }
        // The copies of a connection share its driver, so the property can be read from each of
        // them. It is set before open() because the errors thrown while configuring SQLite already
        // use it.
        db.driver()->setProperty(kUrlProperty, name);
        try {
            if (!db.open())
                throw DatabaseError(QStringLiteral("Não foi possível conectar ao banco de dados %1: %2")
                                        .arg(name, withoutSecret(driverMessage(db.lastError()), password)));
            if (url.engine == DatabaseEngine::SQLite)
                configureSqlite(db, options, name);
        } catch (...) {
            db.close();
            // Drops this handle first, because removeDatabase warns and leaves other handles
            // unusable when the connection is still referenced.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connectionName);
            throw;
        }
    }
    // The false stops database() from trying to open the connection again on lookup.
    return QSqlDatabase::database(connectionName, false);
}

void closeDatabase(const QString &connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        return;
    {
        // The inner block ends this copy's life before removeDatabase is called below.
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

QString databaseDisplayName(const QSqlDatabase &db)
{
    const QVariant url = db.driver() ? db.driver()->property(kUrlProperty) : QVariant();
    if (url.isValid())
        return url.toString();
    // A connection not made by openDatabase has no stored URL, so the text is built from its
    // settings: the bare database name without a host, otherwise user@host:port/name.
    const QString name = db.databaseName();
    if (db.hostName().isEmpty())
        return name;
    return QStringLiteral("%1@%2:%3/%4").arg(db.userName(), db.hostName(), QString::number(db.port()), name);
}

void registerSqliteFunctions(const QSqlDatabase &db)
{
    const QVariant v = db.isOpen() && db.driver() ? db.driver()->handle() : QVariant();
    // The type name is compared before the cast below, which would read a wrong pointer from
    // another driver's handle.
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        throw DatabaseError(QStringLiteral("O banco de dados %1 não é uma conexão SQLite aberta.")
                                .arg(databaseDisplayName(db)));
    // The variant holds the pointer itself, so its data is the address of a sqlite3 pointer. The
    // call that follows picks the overload taking the raw handle.
    sqlite3 *handle = *static_cast<sqlite3 *const *>(v.constData());
    if (!handle || registerSqliteFunctions(handle) != SQLITE_OK)
        throw DatabaseError(QStringLiteral("Não foi possível registrar as funções PARAM e INSTR e a ordenação PTBR no banco de dados %1.")
                                .arg(databaseDisplayName(db)));
}
