// SQL dialect of a connection, from its Qt driver: which of a query's texts it runs.
#pragma once

#include <QString>

class QSqlDatabase;

enum TSqlDialect { sdDefault, sdOracle, sdMSSQL, sdInterBase };

// QSQLITE, QPSQL and unknown drivers: sdDefault; QIBASE: sdInterBase; QODBC: sdMSSQL; QOCI: sdOracle.
TSqlDialect sqlDialectForDriver(const QString &driverName);
TSqlDialect sqlDialectOf(const QSqlDatabase &db);
