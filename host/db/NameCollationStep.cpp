// Schema version 2: the name columns get the collation PTBR. SQLite has it registered on every
// connection (PortugueseCollation.h); PostgreSQL and Firebird get an ICU collation for pt-BR.
// Each engine changes the declaration in its own way, keeping every row.
#include "host/db/PortugueseCollation.h"
#include "host/db/SchemaSteps.h"
#include "host/db/SqlExec.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QVariant>

namespace erpdb_internal {

namespace {

struct NameColumn
{
    const char *table;
    const char *column;
};

const NameColumn kNameColumns[] = {
    {"ESTADO", "NMESTADO"},
    {"MUNICIPIO", "NMMUNICIPIO"},
    {"FORNECEDOR", "NMRAZSOCFORN"},
    {"FORNECEDOR", "NMFANTFORN"},
};

const QString kWhat = QStringLiteral("dar às colunas de nome a ordenação do português");

QString collationName()
{
    return QString::fromLatin1(kNameCollation);
}

// First column of the first row of a prepared statement, or an invalid value when there is none.
QVariant scalar(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q = prepareOrThrow(db, sql, kWhat);
    execPrepared(db, q, values, kWhat);
    return q.next() ? q.value(0) : QVariant();
}

// ---- SQLite: the column's declaration in the stored CREATE TABLE text ---------------------------

// The table's CREATE TABLE text with COLLATE PTBR on column (in place of a collation it had).
QString declaredWithCollation(QString sql, const QString &column)
{
    const QRegularExpression start(QStringLiteral("[(,]\\s*[\"`\\[]?%1[\"`\\]]?\\s").arg(column),
                                   QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = start.match(sql);
    if (!m.hasMatch())
        return sql;
    // The column's definition runs to the next comma or closing parenthesis outside parentheses.
    const qsizetype from = m.capturedEnd();
    qsizetype end = from;
    for (int depth = 0; end < sql.size(); ++end) {
        const QChar ch = sql.at(end);
        if (ch == QLatin1Char('('))
            ++depth;
        else if ((ch == QLatin1Char(')') && depth-- == 0) || (ch == QLatin1Char(',') && depth == 0))
            break;
    }
    static const QRegularExpression collate(QStringLiteral("\\s+COLLATE\\s+(\"[^\"]*\"|\\S+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString definition = sql.mid(from, end - from);
    definition.remove(collate);
    sql.replace(from, end - from, definition.trimmed() + QStringLiteral(" COLLATE ") + collationName());
    return sql;
}

// SQLite cannot alter a column. Its collation lives only in the stored CREATE TABLE text (the rows
// don't depend on it), so the text is rewritten as the SQLite documentation describes for such
// changes, and the table's indexes are rebuilt under the new order.
void collateSqlite(const QSqlDatabase &db)
{
    for (const char *table : {"ESTADO", "MUNICIPIO", "FORNECEDOR"}) {
        const QString name = QString::fromLatin1(table);
        const QString sql = scalar(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND "
                                                      "name = ? COLLATE NOCASE"),
                                   {name})
                                .toString();
        if (sql.isEmpty())
            continue;
        QString changed = sql;
        for (const NameColumn &c : kNameColumns)
            if (name == QLatin1String(c.table))
                changed = declaredWithCollation(changed, QString::fromLatin1(c.column));
        if (changed == sql)
            continue;
        const int version = scalar(db, QStringLiteral("PRAGMA schema_version")).toInt();
        execOrThrow(db, QStringLiteral("PRAGMA writable_schema = ON"), kWhat);
        QSqlQuery update = prepareOrThrow(
            db, QStringLiteral("UPDATE sqlite_master SET sql = ? WHERE type = 'table' AND name = ? COLLATE NOCASE"), kWhat);
        execPrepared(db, update, {changed, name}, kWhat);
        // A new schema version makes every connection read the changed text.
        execOrThrow(db, QStringLiteral("PRAGMA schema_version = %1").arg(version + 1), kWhat);
        execOrThrow(db, QStringLiteral("PRAGMA writable_schema = OFF"), kWhat);
        execOrThrow(db, QStringLiteral("REINDEX %1").arg(name), kWhat);
    }
}

// ---- PostgreSQL: an ICU collation and ALTER COLUMN ----------------------------------------------

void collatePostgreSql(const QSqlDatabase &db)
{
    const QString collation = collationName().toLower();
    if (!scalar(db, QStringLiteral("SELECT 1 FROM pg_collation WHERE collname = ? AND pg_collation_is_visible(oid)"),
                {collation})
             .isValid())
        execOrThrow(db, QStringLiteral("CREATE COLLATION %1 (provider = icu, locale = 'pt-BR')").arg(collation), kWhat);
    for (const NameColumn &c : kNameColumns) {
        const QString table = QString::fromLatin1(c.table).toLower();
        const QString column = QString::fromLatin1(c.column).toLower();
        QSqlQuery q = prepareOrThrow(db,
                                     QStringLiteral("SELECT format_type(a.atttypid, a.atttypmod), l.collname "
                                                    "FROM pg_attribute a JOIN pg_collation l ON l.oid = a.attcollation "
                                                    "WHERE a.attrelid = to_regclass(?) AND a.attname = ? "
                                                    "AND NOT a.attisdropped"),
                                     kWhat);
        execPrepared(db, q, {table, column}, kWhat);
        if (!q.next() || q.value(1).toString() == collation)
            continue;
        execOrThrow(db,
                    QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE %3 COLLATE %4")
                        .arg(table, column, q.value(0).toString(), collation),
                    kWhat);
    }
}

// ---- Firebird: a Unicode collation for pt_BR and the column rebuilt -----------------------------

struct FirebirdColumn
{
    bool exists = false;
    QString collation;
    int length = 0;
    int position = 0; // 0-based
};

FirebirdColumn firebirdColumn(const QSqlDatabase &db, const QString &table, const QString &column)
{
    QSqlQuery q = prepareOrThrow(
        db,
        QStringLiteral("SELECT TRIM(l.RDB$COLLATION_NAME), f.RDB$CHARACTER_LENGTH, rf.RDB$FIELD_POSITION "
                       "FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
                       "LEFT JOIN RDB$COLLATIONS l ON l.RDB$CHARACTER_SET_ID = f.RDB$CHARACTER_SET_ID "
                       "AND l.RDB$COLLATION_ID = COALESCE(rf.RDB$COLLATION_ID, f.RDB$COLLATION_ID) "
                       "WHERE rf.RDB$RELATION_NAME = ? AND rf.RDB$FIELD_NAME = ?"),
        kWhat);
    execPrepared(db, q, {table, column}, kWhat);
    FirebirdColumn result;
    if (q.next())
        result = {true, q.value(0).toString(), q.value(1).toInt(), q.value(2).toInt()};
    return result;
}

// Firebird 3 cannot change a column's collation: a new column takes the values, the old one goes
// and the new one takes its name and place. Each statement commits on its own, so every step looks
// at what a run stopped half-way left behind.
void collateFirebird(const QSqlDatabase &db)
{
    const QString collation = collationName();
    if (!scalar(db, QStringLiteral("SELECT 1 FROM RDB$COLLATIONS WHERE RDB$COLLATION_NAME = ?"), {collation}).isValid())
        execOrThrow(db, QStringLiteral("CREATE COLLATION %1 FOR UTF8 FROM UNICODE 'LOCALE=pt_BR'").arg(collation), kWhat);
    for (const NameColumn &c : kNameColumns) {
        const QString table = QString::fromLatin1(c.table);
        const QString column = QString::fromLatin1(c.column);
        const QString staging = column + QStringLiteral("_") + collation;
        const FirebirdColumn old = firebirdColumn(db, table, column);
        FirebirdColumn fresh = firebirdColumn(db, table, staging);
        if (!fresh.exists) {
            if (!old.exists || old.collation == collation)
                continue;
            execOrThrow(db,
                        QStringLiteral("ALTER TABLE %1 ADD %2 VARCHAR(%3) CHARACTER SET UTF8 COLLATE %4")
                            .arg(table, staging, QString::number(qMax(old.length, 1)), collation),
                        kWhat);
        }
        if (old.exists) {
            execOrThrow(db, QStringLiteral("UPDATE %1 SET %2 = %3").arg(table, staging, column), kWhat);
            execOrThrow(db, QStringLiteral("ALTER TABLE %1 DROP %2").arg(table, column), kWhat);
        }
        execOrThrow(db, QStringLiteral("ALTER TABLE %1 ALTER %2 TO %3").arg(table, staging, column), kWhat);
        if (old.exists)
            execOrThrow(db, QStringLiteral("ALTER TABLE %1 ALTER %2 POSITION %3").arg(table, column).arg(old.position + 1),
                        kWhat);
    }
}

}  // namespace

void collateNameColumns(const QSqlDatabase &db, DatabaseEngine engine)
{
    switch (engine) {
    case DatabaseEngine::SQLite: collateSqlite(db); return;
    case DatabaseEngine::PostgreSQL: collatePostgreSql(db); return;
    case DatabaseEngine::Firebird: collateFirebird(db); return;
    }
}

}  // namespace erpdb_internal
