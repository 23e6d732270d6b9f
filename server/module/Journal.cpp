/*
 * Records changes to FORNCMPEXTRA as numbered batches of key pairs, and reverses a batch on
 * request. Within one write transaction the caller runs begin() to obtain the number, then
 * addMissing(), removeMatching() or recordPair() to store pairs marked 'I' for added or 'E' for
 * removed, and last finish() to write the batch row; undo() replaces these later steps. The number
 * in batch_ ties the statements together, so begin() must come first. PostgreSQL changes table and
 * journal in one statement, while SQLite and Firebird write the journal first and the table
 * second.
 */
#include "server/module/Journal.h"

#include "server/db/DbSession.h"
#include "server/db/SqlFailure.h"
#include "server/rpc/RpcError.h"

#include <QDateTime>
#include <QVariant>
#include <nlohmann/json.hpp>

namespace appserver {

namespace {

// This column order is a contract: column lists passed to addMissing(), the elements of a PairKey
// and the names in keysEqual() are matched to it by position.
const QString kKeys = QStringLiteral("CDPAIS, SGESTADO, CDMUNICIPIO, CDFORNECED");
// Left open at the end, so that a SELECT or a VALUES list can follow. Either must supply the batch
// number, the four keys and the operation letter, in that order.
const QString kPairInsert = QStringLiteral("INSERT INTO LOTEFORNCMPEXTRAPAR (NRLOTE, CDPAIS, SGESTADO, CDMUNICIPIO, "
                                           "CDFORNECED, IDOPERACAO) ");

// "A.CDPAIS = B.CDPAIS AND ..." over the four key columns; b given as expressions.
QString keysEqual(const QString &a, const QStringList &b)
{
    static const char *names[] = {"CDPAIS", "SGESTADO", "CDMUNICIPIO", "CDFORNECED"};
    QStringList parts;
    // b must hold at least four entries. The three texts go into one arg() call, so a percent sign
    // inside an expression is not taken for a placeholder.
    for (int i = 0; i < 4; ++i)
        parts << QStringLiteral("%1.%2 = %3").arg(a, QLatin1String(names[i]), b[i]);
    return parts.join(QStringLiteral(" AND "));
}

QStringList qualified(const QString &alias)
{
    return {alias + QStringLiteral(".CDPAIS"), alias + QStringLiteral(".SGESTADO"),
            alias + QStringLiteral(".CDMUNICIPIO"), alias + QStringLiteral(".CDFORNECED")};
}

// Qt reports -1 when the row count is unknown; it becomes 0 here so that it cannot reduce a total.
long long affected(QSqlQuery &q)
{
    const int n = q.numRowsAffected();
    return n < 0 ? 0 : n;
}

// Runs a query for a single number. No row and a null value both give 0, which undo() reads as
// "not found", so it suits counts and batch numbers that start at 1. finish() releases the cursor
// before the next statement runs.
long long scalar(QSqlQuery &q, const char *context)
{
    DbSession::exec(q, context);
    const long long n = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    return n;
}

bool undefinedTable(DatabaseEngine engine, const QSqlError &error)
{
    switch (engine) {
    // SQLite reports a missing table under its general error code, so the message text is what
    // tells it apart. The other two engines are recognised by their native codes.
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

// Runs work and turns a failure caused by missing journal tables into a message that tells the
// user to update the schema. Other SQL failures are rethrown unchanged, so callers can still react
// to their cause.
void onJournalTables(DatabaseEngine engine, const std::function<void()> &work)
{
    try {
        work();
    } catch (const SqlFailure &failure) {
        if (!undefinedTable(engine, failure.error()))
            throw;
        throw RpcError(kDatabaseUnavailable,
                       "O banco de dados não tem o histórico de alterações: atualize o esquema com erp-admin init.",
                       std::string("journal tables missing: ") + failure.what());
    }
}

// Stores what the batch row will need later and runs no SQL. The arguments are kept as a JSON
// array of strings, so an undo of batch 7 is recorded as ["7"]; quotes and commas inside an
// argument stay unambiguous.
Journal::Journal(DbSession &session, const CallContext &caller, const char *method, QStringList arguments)
    : session_(session), caller_(caller), method_(QString::fromLatin1(method))
{
    nlohmann::json array = nlohmann::json::array();
    for (const QString &a : arguments)
        array.push_back(a.toStdString());
    arguments_ = QString::fromStdString(array.dump());
}

QSqlQuery &Journal::statement(const QString &sql)
{
    return session_.query(sql);
}

// Fetches the number for this batch and must run inside the write transaction, before the methods
// that use batch_. It is also the first statement to need the journal's schema, which is why the
// missing-table translation is applied here.
void Journal::begin()
{
    QString sql;
    switch (session_.engine()) {
    case DatabaseEngine::SQLite:  // writing transactions run one at a time
        // An empty table gives COALESCE(NULL, 0) + 1 = 1, and a highest number of 41 gives 42.
        // Reading the maximum is sound only while no second writer can do the same, hence the
        // sequences on the other engines. Those may leave gaps when a transaction is rolled back.
        sql = QStringLiteral("SELECT COALESCE(MAX(NRLOTE), 0) + 1 FROM LOTEFORNCMPEXTRA");
        break;
    case DatabaseEngine::PostgreSQL:
        sql = QStringLiteral("SELECT nextval('SQ_LOTEFORNCMPEXTRA')");
        break;
    case DatabaseEngine::Firebird:
        sql = QStringLiteral("SELECT NEXT VALUE FOR SQ_LOTEFORNCMPEXTRA FROM RDB$DATABASE");
        break;
    }
    onJournalTables(session_.engine(), [&] { batch_ = scalar(statement(sql), "journal batch number"); });
}

// Adds the pairs selected by columns and fromWhere that the table lacks, journals them as 'I' and
// returns how many there were. columns holds four expressions in kKeys order. fromWhere must
// already contain a WHERE clause, because a further AND condition is appended to it below. bind
// fills the caller's placeholders; :NRLOTE is reserved for the batch number.
long long Journal::addMissing(const QStringList &columns, const QString &fromWhere, const BindKeys &bind)
{
    const QString select = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QLatin1Char(' ') + fromWhere;
    // ON CONFLICT DO NOTHING skips pairs already present, and RETURNING passes on the inserted
    // ones alone. With ten candidates of which four exist, six rows reach the journal.
    if (session_.engine() == DatabaseEngine::PostgreSQL) {
        // One statement: the rows the insert really wrote go straight into the journal.
        QSqlQuery &q = statement(QStringLiteral("WITH N AS (INSERT INTO FORNCMPEXTRA (%1) %2 ON CONFLICT DO NOTHING "
                                                "RETURNING %1) ")
                                     .arg(kKeys, select)
                                 + kPairInsert + QStringLiteral("SELECT CAST(:NRLOTE AS BIGINT), %1, 'I' FROM N").arg(kKeys));
        bind(q);
        q.bindValue(QStringLiteral(":NRLOTE"), batch_);
        DbSession::exec(q, "journal insert");
        // For a statement with a WITH part, PostgreSQL reports the rows of the outer INSERT, so
        // this is the number of pairs journalled.
        return affected(q);
    }
    // The missing pairs into the journal first, then from there into the table. SQLite runs one
    // writer at a time; on Firebird a pair a concurrent writer inserts in between fails the key and
    // the transaction is run again.
    QSqlQuery &journal = statement(kPairInsert + QStringLiteral("SELECT CAST(:NRLOTE AS BIGINT), ")
                                   + columns.join(QStringLiteral(", ")) + QStringLiteral(", 'I' ") + fromWhere
                                   + QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM FORNCMPEXTRA E WHERE ")
                                   + keysEqual(QStringLiteral("E"), columns) + QLatin1Char(')'));
    // The caller's condition and the batch number are bound separately. The CAST in the text gives
    // the parameter a type, which a bare placeholder in a select list lacks.
    bind(journal);
    journal.bindValue(QStringLiteral(":NRLOTE"), batch_);
    DbSession::exec(journal, "journal pairs");
    const long long added = affected(journal);
    // With nothing missing there is no reason to run the second insert.
    if (added == 0)
        return 0;
    // The operation filter matters during an undo, where the same batch also holds 'E' rows for
    // pairs just deleted; without it they would be inserted again.
    QSqlQuery &insert = statement(QStringLiteral("INSERT INTO FORNCMPEXTRA (%1) SELECT %1 FROM LOTEFORNCMPEXTRAPAR "
                                                 "WHERE NRLOTE = :NRLOTE AND IDOPERACAO = 'I'")
                                      .arg(kKeys));
    insert.bindValue(QStringLiteral(":NRLOTE"), batch_);
    DbSession::exec(insert, "journal insert");
    return affected(insert);
}

// Deletes the rows that match where, journals them as 'E' and returns their number. where is
// placed directly after the table name, so it must bring its own WHERE keyword; an empty text
// would remove the whole table's rows. bind may be called twice, for the journal and for the
// delete, and must give the same values both times.
long long Journal::removeMatching(const QString &where, const BindKeys &bind)
{
    if (session_.engine() == DatabaseEngine::PostgreSQL) {
        QSqlQuery &q = statement(QStringLiteral("WITH D AS (DELETE FROM FORNCMPEXTRA %1 RETURNING %2) ").arg(where, kKeys)
                                 + kPairInsert + QStringLiteral("SELECT CAST(:NRLOTE AS BIGINT), %1, 'E' FROM D").arg(kKeys));
        bind(q);
        q.bindValue(QStringLiteral(":NRLOTE"), batch_);
        DbSession::exec(q, "journal delete");
        return affected(q);
    }
    // The journal is written while the rows still exist, since after the delete there would be
    // nothing left to select. where is appended after arg() has run, so percent signs in it stay
    // as they are.
    QSqlQuery &journal = statement(kPairInsert + QStringLiteral("SELECT CAST(:NRLOTE AS BIGINT), %1, 'E' FROM FORNCMPEXTRA ")
                                                     .arg(kKeys)
                                   + where);
    bind(journal);
    journal.bindValue(QStringLiteral(":NRLOTE"), batch_);
    DbSession::exec(journal, "journal pairs");
    const long long removed = affected(journal);
    if (removed == 0)
        return 0;
    if (session_.engine() == DatabaseEngine::SQLite) {
        // The only writer: the same condition deletes exactly the rows just recorded.
        QSqlQuery &del = statement(QStringLiteral("DELETE FROM FORNCMPEXTRA ") + where);
        bind(del);
        DbSession::exec(del, "journal delete");
        return affected(del);
    }
    // Firebird: delete what was recorded, so a row committed by another writer meanwhile stays.
    QSqlQuery &del = statement(QStringLiteral("DELETE FROM FORNCMPEXTRA X WHERE EXISTS (SELECT 1 FROM LOTEFORNCMPEXTRAPAR J "
                                              "WHERE J.NRLOTE = :NRLOTE AND ")
                               + keysEqual(QStringLiteral("J"), qualified(QStringLiteral("X"))) + QLatin1Char(')'));
    del.bindValue(QStringLiteral(":NRLOTE"), batch_);
    DbSession::exec(del, "journal delete");
    return affected(del);
}

// Journals one pair without touching FORNCMPEXTRA; the caller makes that change itself. op is 'I'
// or 'E', the letters undo() looks for.
void Journal::recordPair(const PairKey &pair, char op)
{
    QSqlQuery &q = statement(kPairInsert + QStringLiteral("VALUES (:NRLOTE, :K0, :K1, :K2, :K3, :OP)"));
    q.bindValue(QStringLiteral(":NRLOTE"), batch_);
    for (int i = 0; i < 4; ++i)
        q.bindValue(QStringLiteral(":K") + QString::number(i), pair[i]);
    q.bindValue(QStringLiteral(":OP"), QString(QLatin1Char(op)));
    DbSession::exec(q, "journal pair");
}

// Writes the header row of the batch: who, when, which method, with which arguments and what
// counts. undone is the number of the batch being reversed, or empty for an ordinary change.
void Journal::insertBatchRow(const JournalCounts &counts, std::optional<long long> undone)
{
    QSqlQuery &q = statement(QStringLiteral(
        "INSERT INTO LOTEFORNCMPEXTRA (NRLOTE, DTLOTE, NMUSUARIO, IDUSUVERIFICADO, NMMETODO, DSARGUMENTOS, "
        "QTINCLUIDOS, QTEXCLUIDOS, QTIGNORADOS, NRLOTEDESFEITO) VALUES (:NRLOTE, :DTLOTE, :NMUSUARIO, :IDVERIF, "
        ":NMMETODO, :DSARGUMENTOS, :QTINCLUIDOS, :QTEXCLUIDOS, :QTIGNORADOS, :NRLOTEDESFEITO)"));
    // Shortened to 60 characters so that a long name does not make the insert fail; an empty name
    // is stored as "desconhecido".
    const QString user = QString::fromStdString(caller_.user).left(60);
    q.bindValue(QStringLiteral(":NRLOTE"), batch_);
    // UTC in a fixed-width form with milliseconds, so the stored texts sort in time order.
    q.bindValue(QStringLiteral(":DTLOTE"),
                QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")));
    q.bindValue(QStringLiteral(":NMUSUARIO"), user.isEmpty() ? QStringLiteral("desconhecido") : user);
    q.bindValue(QStringLiteral(":IDVERIF"), caller_.userVerified ? QStringLiteral("S") : QStringLiteral("N"));
    q.bindValue(QStringLiteral(":NMMETODO"), method_);
    q.bindValue(QStringLiteral(":DSARGUMENTOS"), arguments_);
    q.bindValue(QStringLiteral(":QTINCLUIDOS"), counts.added);
    q.bindValue(QStringLiteral(":QTEXCLUIDOS"), counts.removed);
    q.bindValue(QStringLiteral(":QTIGNORADOS"), counts.skipped);
    // An ordinary batch stores a typed null. A unique column accepts many nulls, so such batches
    // do not collide, while a second undo of one batch does.
    q.bindValue(QStringLiteral(":NRLOTEDESFEITO"),
                undone ? QVariant(*undone) : QVariant(QMetaType(QMetaType::LongLong)));
    DbSession::exec(q, "journal batch");
}

// A batch that neither added nor removed a pair gets no header row, so the history lists real
// changes. Skipped pairs alone do not count as a change.
void Journal::finish(const JournalCounts &counts)
{
    if (counts.added == 0 && counts.removed == 0)
        return;
    insertBatchRow(counts, std::nullopt);
}

// Reverses a batch as a new batch and returns its counts. Suppose batch 7 added A and B and
// removed C, and A has since been deleted by someone else. Undoing it as batch 9 removes B and
// puts C back if its municipality and supplier still exist: removed is 1, added is 1, and A is
// left alone. Because batch 9 has its own journal rows, it can be undone in the same way.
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
        // Batch numbers start at 1, so a result of 0 means that no undo has been recorded. A later
        // undo of the undo does not lift this: batch 7 still counts as undone by batch 9.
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
    JournalCounts counts;
    // Two numbers are in play from here on: :DESFEITO is the old batch whose pairs are read,
    // :NRLOTE the new one that records the reversal.
    const QString old = QStringLiteral("J.NRLOTE = :DESFEITO");
    const QStringList j = qualified(QStringLiteral("J"));
    {
        QSqlQuery &q = statement(QStringLiteral("SELECT COUNT(*) FROM LOTEFORNCMPEXTRAPAR J WHERE ") + old
                                 + QStringLiteral(" AND (NOT EXISTS (SELECT 1 FROM MUNICIPIO M WHERE M.CDPAIS = J.CDPAIS "
                                                  "AND M.SGESTADO = J.SGESTADO AND M.CDMUNICIPIO = J.CDMUNICIPIO) "
                                                  "OR NOT EXISTS (SELECT 1 FROM FORNECEDOR F WHERE F.CDFORNECED = J.CDFORNECED))"));
        q.bindValue(QStringLiteral(":DESFEITO"), undone);
        counts.skipped = scalar(q, "undo skipped");
    }
    // Pairs the batch added that are still there: removed.
    if (session_.engine() == DatabaseEngine::PostgreSQL) {
        // Joining the delete to the old batch's 'I' rows removes just the pairs it had added.
        // RETURNING feeds those really deleted into the new batch as 'E', so a pair that is
        // already gone is not recorded.
        QSqlQuery &q = statement(QStringLiteral("WITH D AS (DELETE FROM FORNCMPEXTRA X USING LOTEFORNCMPEXTRAPAR J WHERE ")
                                 + old + QStringLiteral(" AND J.IDOPERACAO = 'I' AND ")
                                 + keysEqual(QStringLiteral("X"), j) + QStringLiteral(" RETURNING X.CDPAIS, X.SGESTADO, "
                                                                                      "X.CDMUNICIPIO, X.CDFORNECED) ")
                                 + kPairInsert + QStringLiteral("SELECT CAST(:NRLOTE AS BIGINT), %1, 'E' FROM D").arg(kKeys));
        q.bindValue(QStringLiteral(":DESFEITO"), undone);
        q.bindValue(QStringLiteral(":NRLOTE"), batch_);
        DbSession::exec(q, "undo delete");
        counts.removed = affected(q);
    } else {
        // The other engines first record the pairs to be removed, with EXISTS leaving out those
        // already gone, and then delete what was recorded.
        QSqlQuery &journal = statement(kPairInsert + QStringLiteral("SELECT CAST(:NRLOTE AS BIGINT), ") + j.join(", ")
                                       + QStringLiteral(", 'E' FROM LOTEFORNCMPEXTRAPAR J WHERE ") + old
                                       + QStringLiteral(" AND J.IDOPERACAO = 'I' AND EXISTS (SELECT 1 FROM FORNCMPEXTRA X WHERE ")
                                       + keysEqual(QStringLiteral("X"), j) + QLatin1Char(')'));
        journal.bindValue(QStringLiteral(":NRLOTE"), batch_);
        journal.bindValue(QStringLiteral(":DESFEITO"), undone);
        DbSession::exec(journal, "undo pairs");
        counts.removed = affected(journal);
        if (counts.removed > 0) {
            // Both forms delete the pairs marked 'E' under the new number. SQLite compares the
            // four columns as one row value, while Firebird gets a correlated EXISTS.
            const QString sql = session_.engine() == DatabaseEngine::SQLite
                                    ? QStringLiteral("DELETE FROM FORNCMPEXTRA WHERE (%1) IN (SELECT %1 FROM "
                                                     "LOTEFORNCMPEXTRAPAR WHERE NRLOTE = :NRLOTE AND IDOPERACAO = 'E')")
                                          .arg(kKeys)
                                    : QStringLiteral("DELETE FROM FORNCMPEXTRA X WHERE EXISTS (SELECT 1 FROM "
                                                     "LOTEFORNCMPEXTRAPAR J WHERE J.NRLOTE = :NRLOTE AND J.IDOPERACAO = 'E' AND ")
                                          + keysEqual(QStringLiteral("J"), qualified(QStringLiteral("X"))) + QLatin1Char(')');
            QSqlQuery &del = statement(sql);
            del.bindValue(QStringLiteral(":NRLOTE"), batch_);
            DbSession::exec(del, "undo delete");
            // The journal already claims counts.removed deletions. If the table lost a different
            // number, the exception abandons the undo rather than leave a history that disagrees
            // with the data.
            if (affected(del) != counts.removed)
                throw RpcError(kRowChanged, defaultRpcMessage(kRowChanged), "undo: pairs changed while undoing");
        }
    }
    // Pairs the batch removed that are still absent and whose municipality and supplier exist: put back.
    counts.added = addMissing(j, QStringLiteral("FROM LOTEFORNCMPEXTRAPAR J WHERE ") + old
                                     + QStringLiteral(" AND J.IDOPERACAO = 'E' AND EXISTS (SELECT 1 FROM MUNICIPIO M "
                                                      "WHERE M.CDPAIS = J.CDPAIS AND M.SGESTADO = J.SGESTADO AND "
                                                      "M.CDMUNICIPIO = J.CDMUNICIPIO) AND EXISTS (SELECT 1 FROM "
                                                      "FORNECEDOR F WHERE F.CDFORNECED = J.CDFORNECED)"),
                              [&](QSqlQuery &q) { q.bindValue(QStringLiteral(":DESFEITO"), undone); });
    // The header row was inserted with zero counts to claim the undo early, so the real figures
    // are filled in once both directions are done. The row stays even if they turn out to be zero,
    // which marks the old batch as undone.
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
