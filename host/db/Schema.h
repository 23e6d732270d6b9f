// Tables and database objects of the system: create or upgrade (idempotent) and demo data.
#pragma once

#include <QSqlDatabase>
#include <QString>

// Version written by initSchema into VERSAOESQUEMA (component "ERP"): 1 the tables, 2 the name
// columns' collation, 3 the change journal, 4 the index of municipalities by name, 5 the journal's pairs as one row per municipality. Each version is one step of the list in Schema.cpp.
inline constexpr int kSchemaVersion = 5;

// Creates what is missing and upgrades older versions, in order; running it again changes nothing.
// Throws DatabaseError.
void initSchema(const QSqlDatabase &db);

// Version recorded in the database, 0 when the schema was never created.
int schemaVersion(const QSqlDatabase &db);

struct DemoOptions
{
    int suppliers = 300;          // synthetic suppliers, codes "1".."N"
    int municipalitiesPerSupplier = 3;  // FORNCMPEXTRA sample rows per supplier (0: none)
    quint32 seed = 8100;          // same seed, same data
};

struct DemoCounts
{
    int states = 0;
    int municipalities = 0;
    int suppliers = 0;
    int supplierMunicipalities = 0;
};

// Loads the real states and municipalities and the synthetic suppliers in one transaction with
// prepared statements. Rows whose key already exists are kept as they are, so loading again adds
// nothing. Returns the rows inserted. Requires initSchema. Throws DatabaseError (rolled back).
DemoCounts loadDemoData(const QSqlDatabase &db, const DemoOptions &options = {});
