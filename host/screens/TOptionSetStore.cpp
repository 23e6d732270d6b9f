/*
 * Reads and writes named option sets as rows of OPCAOFILTRO, each row keyed by screen, user and
 * set name. Every operation obtains the connection by name and sends its SQL through one helper,
 * which turns database errors into std::runtime_error. Saving deletes the old rows and inserts the
 * new ones inside a transaction, and a marker row with an empty key lets a set without options
 * still be found. The user name is settled when a store is constructed.
 */
#include "host/screens/TOptionSetStore.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <stdexcept>

#include "host/db/HostConnection.h"

namespace {

// Empty means that no user was set, and OptionSetUser then looks at the environment.
QString g_user;

[[noreturn]] void fail(const QString &what, const QSqlError &error)
{
    throw std::runtime_error(QStringLiteral("Não foi possível %1: %2").arg(what, error.text()).toUtf8().toStdString());
}

QSqlDatabase openConnection(const QString &name)
{
    // The true argument lets Qt open a registered connection that is still closed; an unregistered
    // name gives an invalid one and ends in the exception.
    QSqlDatabase db = QSqlDatabase::database(name, true);
    if (!db.isValid() || !db.isOpen())
        throw std::runtime_error(
            QStringLiteral("A conexão com o banco de dados (%1) não está aberta; as opções não podem ser usadas.")
                .arg(name)
                .toUtf8()
                .toStdString());
    return db;
}

QSqlQuery run(const QSqlDatabase &db, const QString &sql, const QVariantList &values, const QString &what)
{
    QSqlQuery query(db);
    // Must be set before exec; callers can then only step through the rows with next().
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        fail(what, query.lastError());
    // Values bind by position, so their order must follow the question marks in the SQL.
    for (const QVariant &v : values)
        query.addBindValue(v);
    if (!query.exec())
        fail(what, query.lastError());
    return query;
}

// The leading space lets this be appended to a statement, and its values are always passed as
// screen code, user, set name.
const QString kWhereSet = QStringLiteral(" WHERE CDTELA = ? AND NMUSUARIO = ? AND NMOPCAO = ?");

} // namespace

QString OptionSetUser()
{
    if (!g_user.isEmpty())
        return g_user;
    // The first variable that is not blank wins, cut to 60 characters just as SetOptionSetUser
    // does.
    for (const char *variable : {"ERP_USER", "USER", "USERNAME", "LOGNAME"}) {
        const QString value = qEnvironmentVariable(variable).trimmed();
        if (!value.isEmpty())
            return value.left(60);
    }
    return QStringLiteral("usuario");
}

void SetOptionSetUser(const QString &user)
{
    g_user = user.trimmed().left(60);
}

// The user is copied here, so a later SetOptionSetUser does not affect stores that already exist.
TOptionSetStore::TOptionSetStore(const QString &connectionName, const QString &user)
    : connectionName_(connectionName.isEmpty() ? QString::fromLatin1(kHostConnectionName) : connectionName),
      user_(user.isEmpty() ? OptionSetUser() : user)
{
}

QStringList TOptionSetStore::Names(const QString &screenCode) const
{
    QSqlQuery q = run(openConnection(connectionName_),
                      QStringLiteral("SELECT DISTINCT NMOPCAO FROM OPCAOFILTRO WHERE CDTELA = ? AND NMUSUARIO = ? "
                                     "ORDER BY NMOPCAO"),
                      {screenCode, user_}, QStringLiteral("ler a lista de opções salvas"));
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

bool TOptionSetStore::Exists(const QString &screenCode, const QString &name) const
{
    QSqlQuery q = run(openConnection(connectionName_), QStringLiteral("SELECT COUNT(*) FROM OPCAOFILTRO") + kWhereSet,
                      {screenCode, user_, name}, QStringLiteral("ler as opções salvas"));
    return q.next() && q.value(0).toInt() > 0;
}

QStringList TOptionSetStore::Load(const QString &screenCode, const QString &name) const
{
    // Lines come back sorted by key, not in the order they were saved. The marker row has an empty
    // key and is skipped below, so an empty set and a missing one both give an empty list; Exists
    // tells them apart.
    QSqlQuery q = run(openConnection(connectionName_),
                      QStringLiteral("SELECT NMCHAVE, DSVALOR FROM OPCAOFILTRO") + kWhereSet
                          + QStringLiteral(" ORDER BY NMCHAVE"),
                      {screenCode, user_, name}, QStringLiteral("ler as opções \"%1\"").arg(name));
    QStringList lines;
    while (q.next()) {
        const QString key = q.value(0).toString();
        if (!key.isEmpty())
            lines << key + QLatin1Char('=') + q.value(1).toString();
    }
    return lines;
}

void TOptionSetStore::Save(const QString &screenCode, const QString &name, const QStringList &lines)
{
    QSqlDatabase db = openConnection(connectionName_);
    const QString what = QStringLiteral("salvar as opções \"%1\"").arg(name);
    if (!db.transaction())
        fail(what, db.lastError());
    // Any failure from here on, a failed commit included, rolls back, so the previous set
    // survives.
    try {
        run(db, QStringLiteral("DELETE FROM OPCAOFILTRO") + kWhereSet, {screenCode, user_, name}, what);
        const QString insert = QStringLiteral(
            "INSERT INTO OPCAOFILTRO (CDTELA, NMUSUARIO, NMOPCAO, NMCHAVE, DSVALOR) VALUES (?, ?, ?, ?, ?)");
        // The marker row: empty key, null value. Names and Exists find a set without options
        // through it.
        run(db, insert, {screenCode, user_, name, QStringLiteral(""), QVariant(QMetaType(QMetaType::QString))},
            what);
        for (const QString &line : lines) {
            // A line with no name would share the marker's empty key, so it is skipped. For
            // "A=1=2", "=x" and "B" only key A with value "1=2" is stored.
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq <= 0)
                continue;
            run(db, insert, {screenCode, user_, name, line.left(eq), line.mid(eq + 1)}, what);
        }
        if (!db.commit())
            fail(what, db.lastError());
    } catch (...) {
        db.rollback();
        throw;
    }
}

void TOptionSetStore::Remove(const QString &screenCode, const QString &name)
{
    run(openConnection(connectionName_), QStringLiteral("DELETE FROM OPCAOFILTRO") + kWhereSet,
        {screenCode, user_, name}, QStringLiteral("excluir as opções \"%1\"").arg(name));
}
