#include "host/db/Schema.h"

#include "host/db/DatabaseConnection.h"
#include "host/db/DatabaseError.h"
#include "host/db/JournalSchema.h"
#include "host/db/KeyListFunctions.h"
#include "host/db/SchemaSteps.h"
#include "host/db/SqlExec.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <iterator>

using namespace erpdb_internal;

namespace {

struct TableDef
{
    const char *name;
    QStringList (*ddl)(DatabaseEngine);  // CREATE TABLE first, then its indexes
};

QString bigText(DatabaseEngine e)
{
    return e == DatabaseEngine::Firebird ? QStringLiteral("BLOB SUB_TYPE TEXT") : QStringLiteral("TEXT");
}

QStringList versionTable(DatabaseEngine)
{
    return {QStringLiteral("CREATE TABLE VERSAOESQUEMA (CDCOMPONENTE VARCHAR(30) NOT NULL PRIMARY KEY, "
                           "NRVERSAO INTEGER NOT NULL)")};
}

QStringList estado(DatabaseEngine)
{
    return {QStringLiteral("CREATE TABLE ESTADO (CDPAIS VARCHAR(4) NOT NULL, SGESTADO VARCHAR(2) NOT NULL, "
                           "NMESTADO VARCHAR(60), CONSTRAINT PK_ESTADO PRIMARY KEY (CDPAIS, SGESTADO))")};
}

QStringList municipio(DatabaseEngine)
{
    return {QStringLiteral("CREATE TABLE MUNICIPIO (CDPAIS VARCHAR(4) NOT NULL, SGESTADO VARCHAR(2) NOT NULL, "
                           "CDMUNICIPIO VARCHAR(4) NOT NULL, NMMUNICIPIO VARCHAR(60), "
                           "CONSTRAINT PK_MUNICIPIO PRIMARY KEY (CDPAIS, SGESTADO, CDMUNICIPIO))")};
}

QStringList fornecedor(DatabaseEngine)
{
    return {QStringLiteral("CREATE TABLE FORNECEDOR (CDFORNECED VARCHAR(21) NOT NULL, NRINSJURFORN VARCHAR(20), "
                           "IDTPIJURFORN VARCHAR(1), NMRAZSOCFORN VARCHAR(60), NMFANTFORN VARCHAR(60), "
                           "CONSTRAINT PK_FORNECEDOR PRIMARY KEY (CDFORNECED))"),
            QStringLiteral("CREATE INDEX IX_FORNECEDOR_NRINSJURFORN ON FORNECEDOR (NRINSJURFORN)")};
}

QStringList fornCmpExtra(DatabaseEngine)
{
    return {QStringLiteral("CREATE TABLE FORNCMPEXTRA (CDPAIS VARCHAR(4) NOT NULL, SGESTADO VARCHAR(2) NOT NULL, "
                           "CDMUNICIPIO VARCHAR(4) NOT NULL, CDFORNECED VARCHAR(21) NOT NULL, "
                           "CONSTRAINT PK_FORNCMPEXTRA PRIMARY KEY (CDPAIS, SGESTADO, CDMUNICIPIO, CDFORNECED), "
                           "CONSTRAINT FK_FORNCMPEXTRA_MUNICIPIO FOREIGN KEY (CDPAIS, SGESTADO, CDMUNICIPIO) "
                           "REFERENCES MUNICIPIO (CDPAIS, SGESTADO, CDMUNICIPIO), "
                           "CONSTRAINT FK_FORNCMPEXTRA_FORNECEDOR FOREIGN KEY (CDFORNECED) "
                           "REFERENCES FORNECEDOR (CDFORNECED))"),
            QStringLiteral("CREATE INDEX IX_FORNCMPEXTRA_CDFORNECED ON FORNCMPEXTRA (CDFORNECED)")};
}

QStringList opcaoFiltro(DatabaseEngine e)
{
    return {QStringLiteral("CREATE TABLE OPCAOFILTRO (CDTELA VARCHAR(30) NOT NULL, NMUSUARIO VARCHAR(60) NOT NULL, "
                           "NMOPCAO VARCHAR(60) NOT NULL, NMCHAVE VARCHAR(60) NOT NULL, DSVALOR %1, "
                           "CONSTRAINT PK_OPCAOFILTRO PRIMARY KEY (CDTELA, NMUSUARIO, NMOPCAO, NMCHAVE))")
                .arg(bigText(e))};
}

// Order matters: referenced tables first.
const TableDef kTables[] = {
    {"ESTADO", estado},         {"MUNICIPIO", municipio},     {"FORNECEDOR", fornecedor},
    {"FORNCMPEXTRA", fornCmpExtra}, {"OPCAOFILTRO", opcaoFiltro},
};

int readVersion(const QSqlDatabase &db)
{
    if (!tableExists(db, QStringLiteral("VERSAOESQUEMA")))
        return 0;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT NRVERSAO FROM VERSAOESQUEMA WHERE CDCOMPONENTE = 'ERP'")))
        throwQueryError(db, q, QStringLiteral("ler a versão do esquema"));
    return q.next() ? q.value(0).toInt() : 0;
}

void writeVersion(const QSqlDatabase &db, int version)
{
    const bool exists = [&] {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM VERSAOESQUEMA WHERE CDCOMPONENTE = 'ERP'")))
            throwQueryError(db, q, QStringLiteral("ler a versão do esquema"));
        return q.next() && q.value(0).toInt() > 0;
    }();
    QSqlQuery q = prepareOrThrow(db,
                                 exists ? QStringLiteral("UPDATE VERSAOESQUEMA SET NRVERSAO = ? WHERE CDCOMPONENTE = 'ERP'")
                                        : QStringLiteral("INSERT INTO VERSAOESQUEMA (NRVERSAO, CDCOMPONENTE) VALUES (?, 'ERP')"),
                                 QStringLiteral("gravar a versão do esquema"));
    execPrepared(db, q, {version}, QStringLiteral("gravar a versão do esquema"));
}

// Version 1: the tables, each created only when missing (a database made by hand keeps its own).
void createTables(const QSqlDatabase &db, DatabaseEngine e)
{
    if (!tableExists(db, QStringLiteral("VERSAOESQUEMA")))
        for (const QString &sql : versionTable(e))
            execOrThrow(db, sql, QStringLiteral("criar a tabela VERSAOESQUEMA"));
    for (const TableDef &t : kTables) {
        if (tableExists(db, QLatin1String(t.name)))
            continue;
        for (const QString &sql : t.ddl(e))
            execOrThrow(db, sql, QStringLiteral("criar a tabela %1").arg(QLatin1String(t.name)));
    }
}

// Whether an index or a sequence of that name exists (names as created, upper case).
bool indexOrSequenceExists(const QSqlDatabase &db, DatabaseEngine e, bool sequence, const QString &name)
{
    QString sql;
    switch (e) {
    case DatabaseEngine::SQLite:
        sql = QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?");
        break;
    case DatabaseEngine::PostgreSQL:
        sql = QStringLiteral("SELECT COUNT(*) FROM pg_class WHERE relkind = '%1' AND relname = ? "
                             "AND pg_table_is_visible(oid)")
                  .arg(sequence ? QLatin1Char('S') : QLatin1Char('i'));
        break;
    case DatabaseEngine::Firebird:
        sql = sequence ? QStringLiteral("SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = ?")
                       : QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = ?");
        break;
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throwQueryError(db, q, QStringLiteral("consultar os objetos do banco"));
    q.addBindValue(e == DatabaseEngine::PostgreSQL ? name.toLower() : name);
    if (!q.exec())
        throwQueryError(db, q, QStringLiteral("consultar os objetos do banco"));
    return q.next() && q.value(0).toInt() > 0;
}

// Version 3: the change journal (in its current form). Each object is created only when missing,
// so a rerun after a failure half-way (Firebird commits each DDL statement) goes on from there; a
// CREATE OR ALTER runs every time.
void createJournal(const QSqlDatabase &db, DatabaseEngine e)
{
    for (const QString &sql : journalDdl(e)) {
        if (sql.startsWith(QLatin1String("CREATE OR ALTER"))) {
            execOrThrow(db, sql, QStringLiteral("criar o histórico de alterações (%1)").arg(sql.section(QLatin1Char(' '), 4, 4)));
            continue;
        }
        const QString object = sql.section(QLatin1Char(' '), 2, 2);
        const bool exists = sql.startsWith(QLatin1String("CREATE TABLE"))
                                ? tableExists(db, object)
                                : indexOrSequenceExists(db, e, sql.startsWith(QLatin1String("CREATE SEQUENCE")), object);
        if (!exists)
            execOrThrow(db, sql, QStringLiteral("criar o histórico de alterações (%1)").arg(object));
    }
}

// Version 4: municipalities by name within their state, the order the report and the lookups
// read them in (CDMUNICIPIO last makes the order total). The name column's own collation applies.
void createMunicipalityNameIndex(const QSqlDatabase &db, DatabaseEngine e)
{
    const QString name = QStringLiteral("IX_MUNICIPIO_NMMUNICIPIO");
    if (!indexOrSequenceExists(db, e, false, name))
        execOrThrow(db, QStringLiteral("CREATE INDEX %1 ON MUNICIPIO (CDPAIS, SGESTADO, NMMUNICIPIO, CDMUNICIPIO)").arg(name),
                    QStringLiteral("criar o índice %1").arg(name));
}

// Version 5: the journal's pairs as one row per municipality and operation of a batch.
void journalPerMunicipality(const QSqlDatabase &db, DatabaseEngine e)
{
    createJournal(db, e);
    convertJournalPairs(db, e);
}

// The upgrade steps in order: a database at version n runs every step above n. A step runs on
// tables that may come from any earlier version (or were made by hand) and keeps their rows.
struct UpgradeStep
{
    int version;
    void (*apply)(const QSqlDatabase &db, DatabaseEngine engine);
};

constexpr UpgradeStep kUpgradeSteps[] = {
    {1, createTables},
    {2, collateNameColumns},
    {3, createJournal},
    {4, createMunicipalityNameIndex},
    {5, journalPerMunicipality},
};
static_assert(std::size(kUpgradeSteps) == kSchemaVersion && kUpgradeSteps[kSchemaVersion - 1].version == kSchemaVersion,
              "one step per version, in order");

}  // namespace

int schemaVersion(const QSqlDatabase &db)
{
    return readVersion(db);
}

void initSchema(const QSqlDatabase &constDb)
{
    QSqlDatabase db = constDb;
    const DatabaseEngine e = engineOf(db);
    const int current = readVersion(db);
    if (current > kSchemaVersion)
        throw DatabaseError(QStringLiteral("O banco de dados %1 está na versão %2 do esquema, mais nova que a versão %3 "
                                           "deste programa; atualize o programa.")
                                .arg(databaseDisplayName(db))
                                .arg(current)
                                .arg(kSchemaVersion));
    // Firebird makes new tables usable only after their DDL is committed, so there each statement
    // commits on its own; the existence checks make a rerun after a failure safe.
    const bool transactionalDdl = e != DatabaseEngine::Firebird;
    std::unique_ptr<TransactionGuard> tx;
    if (transactionalDdl)
        tx = std::make_unique<TransactionGuard>(db, QStringLiteral("a criação do esquema"));
    for (const UpgradeStep &step : kUpgradeSteps) {
        if (step.version <= current)
            continue;
        step.apply(db, e);
        // Recorded step by step: where DDL commits on its own, a rerun resumes after the last one done.
        writeVersion(db, step.version);
    }
    createKeyListFunctions(db);
    if (tx)
        tx->commit();
}
