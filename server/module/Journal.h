// The change journal of FORNCMPEXTRA: inside a write's transaction, one batch (LOTEFORNCMPEXTRA)
// and exactly the pairs the write added or removed, one row per municipality and operation holding
// that municipality's suppliers as a list (LOTEFORNCMPEXTRAMUN, host/db/JournalLists.h). Pairs that
// were already there, or already absent, are not recorded. The bulk forms are set-based statements
// (the journal's rows from GROUP BY), never a loop over rows.
#pragma once

#include "host/db/DatabaseUrl.h"
#include "server/rpc/CallContext.h"

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <tuple>

namespace appserver {

class DbSession;

using PairKey = std::array<QString, 4>;  // CDPAIS, SGESTADO, CDMUNICIPIO, CDFORNECED
using BindKeys = std::function<void(QSqlQuery &)>;

struct JournalCounts
{
    long long added = 0;
    long long removed = 0;
    long long skipped = 0;  // undo: pairs whose municipality or supplier no longer exists
};

// Runs work (statements on the journal's tables); a database whose schema predates the journal
// (version 1 or 2: erp-admin init not run since) fails with a clear RpcError instead of a driver text.
void onJournalTables(DatabaseEngine engine, const std::function<void()> &work);

class Journal
{
public:
    // arguments: the call's selection values (stored as a JSON array of strings).
    Journal(DbSession &session, const CallContext &caller, const char *method, QStringList arguments);

    // Takes the batch's number. Call at the start of each attempt of the write's transaction.
    void begin();
    long long batch() const { return batch_; }

    // Inserts the pairs "SELECT <columns> <fromWhere>" yields that are not in FORNCMPEXTRA yet and
    // records them. columns: four expressions (country, state, municipality, supplier); fromWhere
    // ends in a WHERE clause. bind binds the statement's own parameters. Returns the pairs added.
    long long addMissing(const QStringList &columns, const QString &fromWhere, const BindKeys &bind);
    // Deletes the FORNCMPEXTRA rows "WHERE ..." (where: the clause, on unqualified columns) and
    // records them: first the rows the condition selects, then the DELETE of the same condition,
    // which must remove as many (else RpcError, nothing written). The write's transaction must
    // have begun with DbSession::snapshotIsolation(), so that both see the same rows. Returns the
    // pairs removed.
    long long removeMatching(const QString &where, const BindKeys &bind);
    // Records one pair (SetData): op 'I' added, 'E' removed; kept in memory until finish().
    void recordPair(const PairKey &pair, char op);

    // Writes the pairs given to recordPair, then the batch row. A batch that changed nothing is
    // not recorded.
    void finish(const JournalCounts &counts);

    // Reverts batch `undone` as this batch: added pairs still there are removed, removed pairs still
    // absent are put back (skipped and counted when their municipality or supplier is gone).
    // Throws RpcError for an unknown batch or one already undone.
    JournalCounts undo(long long undone);

private:
    QSqlQuery &statement(const QString &sql);
    // Records the pairs "pairs" yields (columns CDPAIS, SGESTADO, CDMUNICIPIO, CDFORNECED) as
    // operation op, one row per municipality. with: "name AS (...)" data-changing subqueries
    // "pairs" reads (PostgreSQL only), or empty. Returns the pairs recorded.
    long long recordRows(char op, const QString &with, const QString &pairs, const BindKeys &bind);
    void insertBatchRow(const JournalCounts &counts, std::optional<long long> undone);

    DbSession &session_;
    CallContext caller_;
    QString method_;
    QString arguments_;
    long long batch_ = 0;
    // recordPair's pairs: suppliers per (CDPAIS, SGESTADO, CDMUNICIPIO, operation).
    std::map<std::tuple<QString, QString, QString, char>, QStringList> pending_;
};

} // namespace appserver
