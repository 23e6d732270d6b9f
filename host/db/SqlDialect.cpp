/*
 * Maps a connection's Qt driver name to a dialect by case-insensitive prefix, so QODBC3 gives
 * sdMSSQL and an empty name falls through to sdDefault.
 */
#include "host/db/SqlDialect.h"

#include <QSqlDatabase>

TSqlDialect sqlDialectForDriver(const QString &driverName)
{
    const QString name = driverName.toUpper();
    if (name.startsWith(QLatin1String("QIBASE")))
        return sdInterBase;
    if (name.startsWith(QLatin1String("QODBC")))
        return sdMSSQL;
    if (name.startsWith(QLatin1String("QOCI")))
        return sdOracle;
    return sdDefault;
}

TSqlDialect sqlDialectOf(const QSqlDatabase &db)
{
    return sqlDialectForDriver(db.driverName());
}
