/*
 * Records changes to the pairs of FORNCMPEXTRA in the two journal tables and, for bulk writes and
 * undo, also makes the changes themselves. A write calls begin() for the batch number, then the
 * adding, removing or recording methods, and last finish(), which writes the batch row; undo()
 * also needs begin() first but writes its own batch row. The number in batch_ ties these steps
 * together and is bound as :NRLOTE. Where journal and table are changed by separate statements,
 * their row counts are compared and a difference throws, so the caller's transaction has to roll
 * back on an exception.
 */
#include "server/module/Journal.h"

#include "host/db/JournalLists.h"
#include "server/db/DbSession.h"
#include "server/db/SqlFailure.h"
#include "server/rpc/RpcError.h"

#include <QDateTime>
#include <QVariant>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace appserver {

namespace {

// The order matters: PairKey, keysEqual, qualified and the ORDER BY 1, 2, 3, 4 in recordRows all
// follow it.
const QString kKeys = QStringLiteral("CDPAIS, SGESTADO, CDMUNICIPIO, CDFORNECED");
// Ends before the values, so that recordRows can append a grouped SELECT and finish() a VALUES
// list; both must supply the seven values in this order.
const QString kRowInsert = QStringLiteral("INSERT INTO LOTEFORNCMPEXTRAMUN (NRLOTE, CDPAIS, SGESTADO, CDMUNICIPIO, "
                                          "IDOPERACAO, QTPARES, DSFORNECEDORES) ");

// "A.CDPAIS = B.CDPAIS AND ..." over the four key columns; b given as expressions.
QString keysEqual(const QString &a, const QStringList &b)
{
    // Same order as the entries of b, which must hold at least four. For a = "E" and b =
    // qualified("P") the text starts "E.CDPAIS = P.CDPAIS AND E.SGESTADO = P.SGESTADO".
    static const char *names[] = {"CDPAIS", "SGESTADO", "CDMUNICIPIO", "CDFORNECED"};
    QStringList parts;
    for (int i = 0; i < 4; ++i)
        parts << QStringLiteral("%1.%2 = %3").arg(a, QLatin1String(names[i]), b[i]);
    return parts.join(QStringLiteral(" AND "));
}

QStringList qualified(const QString &alias)
{
    return {alias + QStringLiteral(".CDPAIS"), alias + QStringLiteral(".SGESTADO"),
            alias + QStringLiteral(".CDMUNICIPIO"), alias + QStringLiteral(".CDFORNECED")};
}

long long affected(QSqlQuery &q)
{
    // Qt returns -1 when the count can't be determined. Taken as 0, it fails the comparison with a
    // nonzero recorded count instead of passing unnoticed.
    const int n = q.numRowsAffected();
    return n < 0 ? 0 : n;
}

QString opLiteral(char op)
{
    // Pasted into the SQL, not bound, so op must be a fixed letter from the code: 'I' becomes the
    // text 'I' in single quotes.
    return QStringLiteral("'%1'").arg(QLatin1Char(op));
}

// The pairs of the journal's rows of batch :param and operation op, as "SELECT CDPAIS, SGESTADO,
// CDMUNICIPIO, CDFORNECED" (op 0: both operations, with IDOPERACAO as the first column).
QString expandedPairs(DatabaseEngine engine, const QString &param, char op = 0)
{
    // param is the placeholder's name, not a value, so the caller still has to bind it. With op 0
    // the result has five columns and can't feed an INSERT of the four keys directly; undo() wraps
    // it as P and picks the columns.
    return QStringLiteral("SELECT %1J.CDPAIS AS CDPAIS, J.SGESTADO AS SGESTADO, J.CDMUNICIPIO AS CDMUNICIPIO, "
                          "%2 AS CDFORNECED FROM %3 WHERE J.NRLOTE = %4")
               .arg(op ? QString() : QStringLiteral("J.IDOPERACAO AS IDOPERACAO, "), journalListSupplier(engine),
                    journalPairsFrom(engine), param)
           + (op ? QStringLiteral(" AND J.IDOPERACAO = ") + opLiteral(op) : QString());
}

// Gives 0 both for no row and for NULL, which undo() uses to see that no batch matched. finish()
// closes the result set once the number has been read.
long long scalar(QSqlQuery &q, const char *context)
{
    DbSession::exec(q, context);
    const long long n = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    return n;
}

// SQLite reports a missing table under its general error code, so only the message text tells it
// apart; the other engines are recognised by the code their driver passes on.
bool undefinedTable(DatabaseEngine engine, const QSqlError &error)
{
    switch (engine) {
    case DatabaseEngine::SQLite:
        return error.databaseText().contains(QLatin1String("no such table"));
    case DatabaseEngine::PostgreSQL:
        return error.nativeErrorCode() == QLatin1String("42P01");
    case DatabaseEngine::Firebird:
        return error.nativeErrorCode() == QLatin1String("-204");
    }
    return false;
}

} // namespace

void onJournalTables(DatabaseEngine engine, const std::function<void()> &work)
{
    try {
        work();
    } catch (const SqlFailure &failure) {
        // Other SQL failures go on unchanged, so code further up can still react to the original
        // error.
        if (!undefinedTable(engine, failure.error()))
            throw;
        throw RpcError(kDatabaseUnavailable,
                       "O banco de dados não tem o histórico de alterações: atualize o esquema com erp-admin init.",
                       std::string("journal tables missing: ") + failure.what());
    }
}

// Touches no database. The session is held by reference and must outlive the journal; the caller's
// context is copied.
Journal::Journal(DbSession &session, const CallContext &caller, const char *method, QStringList arguments)
    : session_(session), caller_(caller), method_(QString::fromLatin1(method))
{
    // Created explicitly as an array, so that a call without arguments is stored as [] and not as
    // null.
    nlohmann::json array = nlohmann::json::array();
    for (const QString &a : arguments)
        array.push_back(a.toStdString());
    arguments_ = QString::fromStdString(array.dump());
}

QSqlQuery &Journal::statement(const QString &sql)
{
    return session_.query(sql);
}

void Journal::begin()
{
    // A repeated attempt of the transaction starts here again; pairs left from the failed attempt
    // would otherwise be written along with the new ones.
    pending_.clear();
    QString sql;
    switch (session_.engine()) {
    case DatabaseEngine::SQLite:  // writing transactions run one at a time
        // An empty table gives 0 + 1 = 1, a highest number of 41 gives 42. The number is not
        // reserved: if the batch changes nothing and writes no row, the next begin() gets the same
        // one.
        sql = QStringLiteral("SELECT COALESCE(MAX(NRLOTE), 0) + 1 FROM LOTEFORNCMPEXTRA");
        break;
    case DatabaseEngine::PostgreSQL:
        // A sequence hands concurrent writers different numbers and takes none back on rollback,
        // so gaps between batch numbers are normal.
        sql = QStringLiteral("SELECT nextval('SQ_LOTEFORNCMPEXTRA')");
        break;
    case DatabaseEngine::Firebird:
        sql = QStringLiteral("SELECT NEXT VALUE FOR SQ_LOTEFORNCMPEXTRA FROM RDB$DATABASE");
        break;
    }
    // Wrapped because this is the batch's first statement: an outdated schema is reported before
    // the batch has changed anything.
    onJournalTables(session_.engine(), [&] { batch_ = scalar(statement(sql), "journal batch number"); });
}

long long Journal::recordRows(char op, const QString &with, const QString &pairs, const BindKeys &bind)
{
    const DatabaseEngine engine = session_.engine();
    // Sorts the rows by all four keys before they are grouped, for engines whose list aggregate
    // needs its input in order.
    const QString source = journalListNeedsOrderedRows(engine) ? pairs + QStringLiteral(" ORDER BY 1, 2, 3, 4") : pairs;
    // The pairs (55, SP, 1, A), (55, SP, 1, B) and (55, SP, 2, A) become two rows with QTPARES 2
    // and 1, and the method returns 3. COUNT(*) would count a repeated pair twice, so the source
    // must yield each pair once. The CAST gives the parameter a type, which a bare placeholder in
    // a select list lacks.
    const QString rows = kRowInsert
                         + QStringLiteral("SELECT CAST(:NRLOTE AS BIGINT), CDPAIS, SGESTADO, CDMUNICIPIO, %1, COUNT(*), %2 "
                                          "FROM (%3) Q GROUP BY CDPAIS, SGESTADO, CDMUNICIPIO")
                               .arg(opLiteral(op), journalListAggregate(engine, QStringLiteral("CDFORNECED")), source);
    // PostgreSQL allows data-changing WITH parts only at the top level, so they arrive separately
    // in "with" and are placed ahead of R, which reads them. The sum comes from RETURNING, because
    // the affected rows would count municipalities, not pairs.
    if (engine == DatabaseEngine::PostgreSQL) {
        QSqlQuery &q = statement(QStringLiteral("WITH ") + (with.isEmpty() ? QString() : with + QStringLiteral(", "))
                                 + QStringLiteral("R AS (") + rows
                                 + QStringLiteral(" RETURNING QTPARES) SELECT COALESCE(SUM(QTPARES), 0) FROM R"));
        // The caller's parameters share the statement with :NRLOTE, so bind must use other names.
        bind(q);
        q.bindValue(QStringLiteral(":NRLOTE"), batch_);
        return scalar(q, "journal rows");
    }
    QSqlQuery &q = statement(rows);
    bind(q);
    q.bindValue(QStringLiteral(":NRLOTE"), batch_);
    DbSession::exec(q, "journal rows");
    // Sums by batch and operation, not by call: the result is this call's count only as long as a
    // batch records each operation once, as undo() does with one 'E' and one 'I'.
    QSqlQuery &sum = statement(QStringLiteral("SELECT COALESCE(SUM(QTPARES), 0) FROM LOTEFORNCMPEXTRAMUN "
                                              "WHERE NRLOTE = :NRLOTE AND IDOPERACAO = ")
                               + opLiteral(op));
    sum.bindValue(QStringLiteral(":NRLOTE"), batch_);
    return scalar(sum, "journal rows");
}

// fromWhere gets " AND NOT EXISTS ..." appended on SQLite and Firebird, so an OR at the top level
// of its condition needs parentheses. That test repeats the column expressions because a WHERE
// clause can't use the select list's aliases.
long long Journal::addMissing(const QStringList &columns, const QString &fromWhere, const BindKeys &bind)
{
    const QString select = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QLatin1Char(' ') + fromWhere;
    // ON CONFLICT DO NOTHING passes over pairs already present, those a concurrent writer commits
    // first and repeats within the select; none of them is returned, so none is recorded.
    if (session_.engine() == DatabaseEngine::PostgreSQL) {
        // One statement: the rows the insert really wrote go straight into the journal.
        return recordRows('I',
                          QStringLiteral("N AS (INSERT INTO FORNCMPEXTRA (%1) %2 ON CONFLICT DO NOTHING RETURNING %1)")
                              .arg(kKeys, select),
                          QStringLiteral("SELECT %1 FROM N").arg(kKeys), bind);
    }
    // The missing pairs into the journal first, then from there into the table (in its key order).
    // SQLite runs one writer at a time; on Firebird a pair a concurrent writer inserts in between
    // fails the key and the transaction is run again.
    const long long added =
        recordRows('I', {},
                   QStringLiteral("SELECT %1 AS CDPAIS, %2 AS SGESTADO, %3 AS CDMUNICIPIO, %4 AS CDFORNECED ")
                           .arg(columns[0], columns[1], columns[2], columns[3])
                       + fromWhere + QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM FORNCMPEXTRA E WHERE ")
                       + keysEqual(QStringLiteral("E"), columns) + QLatin1Char(')'),
                   bind);
    if (added == 0)
        return 0;
    // Reads the pairs back from the batch's own 'I' rows instead of running the select again, so
    // the table receives what the journal holds.
    QSqlQuery &insert = statement(QStringLiteral("INSERT INTO FORNCMPEXTRA (%1) ").arg(kKeys)
                                  + expandedPairs(session_.engine(), QStringLiteral(":NRLOTE"), 'I'));
    insert.bindValue(QStringLiteral(":NRLOTE"), batch_);
    DbSession::exec(insert, "journal insert");
    // With 5 pairs recorded and 4 inserted, the journal would claim a pair this batch did not add.
    // The journal rows are already written at this point, so only a rollback puts both right.
    if (affected(insert) != added)
        throw RpcError(kRowChanged, defaultRpcMessage(kRowChanged), "journal: inserted pairs differ from the recorded");
    return added;
}

// where is appended unchanged to a SELECT and to a DELETE, so it must start with WHERE and be
// valid in both.
long long Journal::removeMatching(const QString &where, const BindKeys &bind)
{
    // Two passes over one snapshot (PostgreSQL: REPEATABLE READ; a row another writer changes in
    // between fails the transaction, which runs again): the pairs into the journal, then the bare
    // DELETE, which costs far less than returning the deleted rows into the journal.
    const long long recorded = recordRows('E', {}, QStringLiteral("SELECT %1 FROM FORNCMPEXTRA ").arg(kKeys) + where, bind);
    if (recorded == 0)
        return 0;
    QSqlQuery &del = statement(QStringLiteral("DELETE FROM FORNCMPEXTRA ") + where);
    // bind runs a second time here, so it must set the same values on each call.
    bind(del);
    DbSession::exec(del, "journal delete");
    if (affected(del) != recorded)
        throw RpcError(kRowChanged, defaultRpcMessage(kRowChanged), "journal: deleted pairs differ from the recorded");
    return recorded;
}

void Journal::recordPair(const PairKey &pair, char op)
{
    // Pairs of one municipality and operation share an entry: suppliers A and B added to the same
    // municipality become one list and later one row with QTPARES 2. Repeats are not filtered out,
    // so a changed pair should be passed once.
    pending_[{pair[0], pair[1], pair[2], op}] << pair[3];
}

void Journal::insertBatchRow(const JournalCounts &counts, std::optional<long long> undone)
{
    QSqlQuery &q = statement(QStringLiteral(
        "INSERT INTO LOTEFORNCMPEXTRA (NRLOTE, DTLOTE, NMUSUARIO, IDUSUVERIFICADO, NMMETODO, DSARGUMENTOS, "
        "QTINCLUIDOS, QTEXCLUIDOS, QTIGNORADOS, NRLOTEDESFEITO) VALUES (:NRLOTE, :DTLOTE, :NMUSUARIO, :IDVERIF, "
        ":NMMETODO, :DSARGUMENTOS, :QTINCLUIDOS, :QTEXCLUIDOS, :QTIGNORADOS, :NRLOTEDESFEITO)"));
    // Cut to 60 UTF-16 units; an empty name is stored as "desconhecido" below.
    const QString user = QString::fromStdString(caller_.user).left(60);
    q.bindValue(QStringLiteral(":NRLOTE"), batch_);
    // UTC text of fixed width, so sorting the texts also sorts the times.
    q.bindValue(QStringLiteral(":DTLOTE"),
                QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")));
    q.bindValue(QStringLiteral(":NMUSUARIO"), user.isEmpty() ? QStringLiteral("desconhecido") : user);
    q.bindValue(QStringLiteral(":IDVERIF"), caller_.userVerified ? QStringLiteral("S") : QStringLiteral("N"));
    q.bindValue(QStringLiteral(":NMMETODO"), method_);
    q.bindValue(QStringLiteral(":DSARGUMENTOS"), arguments_);
    q.bindValue(QStringLiteral(":QTINCLUIDOS"), counts.added);
    q.bindValue(QStringLiteral(":QTEXCLUIDOS"), counts.removed);
    q.bindValue(QStringLiteral(":QTIGNORADOS"), counts.skipped);
    // An ordinary batch stores NULL, which the search in undo() for NRLOTEDESFEITO = number can't
    // match.
    q.bindValue(QStringLiteral(":NRLOTEDESFEITO"),
                undone ? QVariant(*undone) : QVariant(QMetaType(QMetaType::LongLong)));
    DbSession::exec(q, "journal batch");
}

void Journal::finish(const JournalCounts &counts)
{
    // The caller's counts decide, not pending_: pairs given to recordPair are written only if they
    // are counted as added or removed. Skipped pairs alone don't make a batch.
    if (counts.added == 0 && counts.removed == 0)
        return;
    if (!pending_.empty()) {
        QSqlQuery &q = statement(kRowInsert + QStringLiteral("VALUES (:NRLOTE, :CDPAIS, :SGESTADO, :CDMUNICIPIO, :OP, "
                                                             ":QTPARES, %1)")
                                                  .arg(journalListParameter(session_.engine(), QStringLiteral(":LISTA"))));
        // One statement is bound anew for each entry, so each round must set all of its
        // parameters.
        for (auto &[key, suppliers] : pending_) {
            // Puts the list in a fixed order that doesn't depend on the order of the recordPair
            // calls.
            std::sort(suppliers.begin(), suppliers.end());
            q.bindValue(QStringLiteral(":NRLOTE"), batch_);
            q.bindValue(QStringLiteral(":CDPAIS"), std::get<0>(key));
            q.bindValue(QStringLiteral(":SGESTADO"), std::get<1>(key));
            q.bindValue(QStringLiteral(":CDMUNICIPIO"), std::get<2>(key));
            q.bindValue(QStringLiteral(":OP"), QString(QLatin1Char(std::get<3>(key))));
            q.bindValue(QStringLiteral(":QTPARES"), static_cast<int>(suppliers.size()));
            q.bindValue(QStringLiteral(":LISTA"), journalListText(session_.engine(), suppliers));
            DbSession::exec(q, "journal pairs");
        }
        pending_.clear();
    }
    insertBatchRow(counts, std::nullopt);
}

// Say batch 7 added A and B and removed C and D, and since then B was deleted and D's supplier
// disappeared. Undoing it as batch 9 removes A, puts C back and skips D: one removed, one added,
// one skipped, while B is not counted. finish() must not follow, as it would insert a second row
// for the same batch.
JournalCounts Journal::undo(long long undone)
{
    {
        QSqlQuery &q = statement(QStringLiteral("SELECT COUNT(*) FROM LOTEFORNCMPEXTRA WHERE NRLOTE = :NRLOTE"));
        q.bindValue(QStringLiteral(":NRLOTE"), undone);
        if (scalar(q, "undo batch") == 0)
            throw RpcError(kInvalidParams,
                           QStringLiteral("Lote de alterações %1 não encontrado.").arg(undone).toStdString(),
                           "unknown batch " + std::to_string(undone));
    }
    {
        // Catches an undo that is already visible and names the batch that did it; the insert
        // below covers one still running.
        QSqlQuery &q = statement(QStringLiteral("SELECT NRLOTE FROM LOTEFORNCMPEXTRA WHERE NRLOTEDESFEITO = :NRLOTE"));
        q.bindValue(QStringLiteral(":NRLOTE"), undone);
        if (const long long by = scalar(q, "undo batch"); by != 0)
            throw RpcError(kRowConflict,
                           QStringLiteral("O lote de alterações %1 já foi desfeito (lote %2).").arg(undone).arg(by).toStdString(),
                           "batch " + std::to_string(undone) + " already undone by " + std::to_string(by));
    }
    // The batch row goes in first: its unique NRLOTEDESFEITO makes a concurrent undo of the same
    // batch wait for this one and then fail, so the batch is undone once.
    insertBatchRow({}, undone);
    // The batch row was inserted with zeros; the real counts replace them at the end.
    JournalCounts counts;
    const DatabaseEngine engine = session_.engine();
    // Named apart from :NRLOTE because one statement reads the undone batch's pairs and writes
    // rows under this batch's number.
    const BindKeys bindUndone = [&](QSqlQuery &q) { q.bindValue(QStringLiteral(":DESFEITO"), undone); };
    // The undone batch's pairs, as P.
    const QString old = QLatin1Char('(') + expandedPairs(engine, QStringLiteral(":DESFEITO")) + QStringLiteral(") P");
    const QStringList p = qualified(QStringLiteral("P"));
    const QString municipalityExists = QStringLiteral("EXISTS (SELECT 1 FROM MUNICIPIO M WHERE M.CDPAIS = P.CDPAIS AND "
                                                      "M.SGESTADO = P.SGESTADO AND M.CDMUNICIPIO = P.CDMUNICIPIO)");
    const QString supplierExists = QStringLiteral("EXISTS (SELECT 1 FROM FORNECEDOR F WHERE F.CDFORNECED = P.CDFORNECED)");
    {
        // Covers pairs of both operations, and a pair that lacks both municipality and supplier
        // counts once. It only counts; the later statements apply their own conditions.
        QSqlQuery &q = statement(QStringLiteral("SELECT COUNT(*) FROM ") + old + QStringLiteral(" WHERE NOT ")
                                 + municipalityExists + QStringLiteral(" OR NOT ") + supplierExists);
        bindUndone(q);
        counts.skipped = scalar(q, "undo skipped");
    }
    // Pairs the batch added that are still there: removed.
    if (engine == DatabaseEngine::PostgreSQL) {
        // The pairs the batch added, expanded into a temporary table whose statistics are then
        // taken: lists expanded in a subquery give the planner no row count, and left to guess it
        // matched each municipality's table rows against its whole list (200 x 200 comparisons per
        // municipality: 24 s instead of 5 for 1.1 million pairs, and minutes with 1,000 suppliers).
        // With the count known, the delete is one join over the batch's pairs. Dropped at commit,
        // and with the transaction when it fails.
        session_.execDirect(QStringLiteral("CREATE TEMPORARY TABLE T_PARESDESFAZER (CDPAIS VARCHAR(4), SGESTADO "
                                           "VARCHAR(2), CDMUNICIPIO VARCHAR(4), CDFORNECED VARCHAR(21)) ON COMMIT DROP"),
                            "undo pairs");
        {
            QSqlQuery &q = statement(QStringLiteral("INSERT INTO T_PARESDESFAZER (%1) SELECT %2 FROM ")
                                         .arg(kKeys, p.join(QStringLiteral(", ")))
                                     + old + QStringLiteral(" WHERE P.IDOPERACAO = 'I'"));
            bindUndone(q);
            DbSession::exec(q, "undo pairs");
        }
        session_.execDirect(QStringLiteral("ANALYZE T_PARESDESFAZER"), "undo pairs");
        // D deletes and the journal insert reads what D returns, all in one statement, so only
        // pairs really deleted are recorded. The old batch's number was used up when filling the
        // temporary table, hence the empty bind.
        counts.removed = recordRows('E',
                                    QStringLiteral("D AS (DELETE FROM FORNCMPEXTRA X USING T_PARESDESFAZER P WHERE ")
                                        + keysEqual(QStringLiteral("X"), p)
                                        + QStringLiteral(" RETURNING X.CDPAIS, X.SGESTADO, X.CDMUNICIPIO, X.CDFORNECED)"),
                                    QStringLiteral("SELECT %1 FROM D").arg(kKeys), [](QSqlQuery &) {});
    } else {
        // Records first which of the added pairs are still in the table. The DELETE below then
        // works from these 'E' rows and not from the old batch, so pairs that have since gone are
        // in neither.
        counts.removed = recordRows('E', {},
                                    QStringLiteral("SELECT %1 FROM ").arg(p.join(QStringLiteral(", "))) + old
                                        + QStringLiteral(" WHERE P.IDOPERACAO = 'I' AND EXISTS (SELECT 1 FROM FORNCMPEXTRA X WHERE ")
                                        + keysEqual(QStringLiteral("X"), p) + QLatin1Char(')'),
                                    bindUndone);
        if (counts.removed > 0) {
            // The pairs just recorded; on Firebird looked up per row of the table (no row values there).
            const QString sql =
                engine == DatabaseEngine::SQLite
                    ? QStringLiteral("DELETE FROM FORNCMPEXTRA WHERE (%1) IN (").arg(kKeys)
                          + expandedPairs(engine, QStringLiteral(":NRLOTE"), 'E') + QLatin1Char(')')
                    : QStringLiteral("DELETE FROM FORNCMPEXTRA X WHERE EXISTS (SELECT 1 FROM LOTEFORNCMPEXTRAMUN J WHERE "
                                     "J.NRLOTE = :NRLOTE AND J.IDOPERACAO = 'E' AND J.CDPAIS = X.CDPAIS AND J.SGESTADO = "
                                     "X.SGESTADO AND J.CDMUNICIPIO = X.CDMUNICIPIO AND ")
                          + journalListContains(engine, QStringLiteral("X.CDFORNECED")) + QLatin1Char(')');
            QSqlQuery &del = statement(sql);
            del.bindValue(QStringLiteral(":NRLOTE"), batch_);
            DbSession::exec(del, "undo delete");
            // A different count means the table no longer matches what was just recorded; the
            // exception must also undo the batch row, or batch `undone` would count as reverted.
            if (affected(del) != counts.removed)
                throw RpcError(kRowChanged, defaultRpcMessage(kRowChanged), "undo: pairs changed while undoing");
        }
    }
    // Pairs the batch removed that are still absent and whose municipality and supplier exist: put back.
    counts.added = addMissing(p,
                              QStringLiteral("FROM ") + old + QStringLiteral(" WHERE P.IDOPERACAO = 'E' AND ")
                                  + municipalityExists + QStringLiteral(" AND ") + supplierExists,
                              bindUndone);
    // Runs even when nothing was added or removed: unlike in finish(), the batch row stays, and
    // the old batch can't be undone again.
    QSqlQuery &q = statement(QStringLiteral("UPDATE LOTEFORNCMPEXTRA SET QTINCLUIDOS = :QTINCLUIDOS, QTEXCLUIDOS = "
                                            ":QTEXCLUIDOS, QTIGNORADOS = :QTIGNORADOS WHERE NRLOTE = :NRLOTE"));
    q.bindValue(QStringLiteral(":QTINCLUIDOS"), counts.added);
    q.bindValue(QStringLiteral(":QTEXCLUIDOS"), counts.removed);
    q.bindValue(QStringLiteral(":QTIGNORADOS"), counts.skipped);
    q.bindValue(QStringLiteral(":NRLOTE"), batch_);
    DbSession::exec(q, "undo counts");
    return counts;
}

} // namespace appserver
