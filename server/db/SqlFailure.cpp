#include "server/db/SqlFailure.h"

namespace appserver {

SqlFailure::SqlFailure(const QSqlError &error, const char *context)
    : std::runtime_error(std::string(context) + ": " + error.text().toStdString()), error_(error)
{
}

SqlFailureKind classifySqlFailure(DatabaseEngine engine, const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    const QString text = error.text().toLower();
    switch (engine) {
    case DatabaseEngine::SQLite: {
        bool ok = false;
        const int primary = code.toInt(&ok) & 0xff;
        if (!ok)
            break;
        if (primary == 19)  // SQLITE_CONSTRAINT
            return SqlFailureKind::Constraint;
        if (primary == 5 || primary == 6)  // SQLITE_BUSY, SQLITE_LOCKED
            return SqlFailureKind::Transient;
        if (primary == 10 || primary == 14 || primary == 26)  // IOERR, CANTOPEN, NOTADB
            return SqlFailureKind::Connection;
        break;
    }
    case DatabaseEngine::PostgreSQL:
        // 23xxx integrity constraints; P0001 an exception raised by a trigger or function.
        if (code.startsWith(QLatin1String("23")) || code == QLatin1String("P0001"))
            return SqlFailureKind::Constraint;
        if (code == QLatin1String("40001") || code == QLatin1String("40P01") || code == QLatin1String("55P03"))
            return SqlFailureKind::Transient;
        if (code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("57P")))
            return SqlFailureKind::Connection;
        break;
    case DatabaseEngine::Firebird:
        // -836: an exception raised by a trigger or procedure.
        if (code == QLatin1String("-803") || code == QLatin1String("-530") || code == QLatin1String("-625")
            || code == QLatin1String("-836")
            || text.contains(QLatin1String("violation of primary or unique key"))
            || text.contains(QLatin1String("violation of foreign key")))
            return SqlFailureKind::Constraint;
        if (code == QLatin1String("-913") || text.contains(QLatin1String("deadlock"))
            || text.contains(QLatin1String("update conflicts")) || text.contains(QLatin1String("lock conflict")))
            return SqlFailureKind::Transient;
        if (code == QLatin1String("-902") || text.contains(QLatin1String("connection shutdown"))
            || text.contains(QLatin1String("connection lost")))
            return SqlFailureKind::Connection;
        break;
    }
    // The native code decides first: the SQLite driver reports any failed step (a trigger's
    // refusal, a constraint, a busy file) as a connection error, so there the type means nothing.
    if (error.type() == QSqlError::ConnectionError && engine != DatabaseEngine::SQLite)
        return SqlFailureKind::Connection;
    return SqlFailureKind::Other;
}

} // namespace appserver
