// Set-based writes of Cmp08100.rdmFornCmpExtra, each journalled in its own transaction.
#include "server/module/FornCmpExtraModule.h"

#include "server/db/DbSession.h"
#include "server/module/BulkPlan.h"
#include "server/module/DeltaApplier.h"
#include "server/module/Journal.h"
#include "server/rpc/RpcError.h"

namespace appserver {

using nlohmann::json;

namespace {

// Runs a bulk plan with the journal: the pairs it adds or removes, recorded as one batch.
long long runJournalled(DbSession &session, const BulkPlan &plan, Journal &journal)
{
    long long changed = 0;
    session.write(
        [&] {
            if (!plan.insert)
                session.snapshotIsolation();  // first: the exclusion's two passes see the same rows
            // The batch is opened before any pair changes and finished with the counts after, all
            // in one transaction, so a failure leaves neither changes nor a batch. The key lists
            // must be loaded before plan.check and before the statements that select by them.
            journal.begin();
            plan.load(session);
            if (plan.check)
                plan.check(session);
            JournalCounts counts;
            if (plan.insert)
                counts.added = journal.addMissing(plan.columns, plan.fromWhere, plan.bind);
            else
                counts.removed = journal.removeMatching(plan.where, plan.bind);
            journal.finish(counts);
            // Assigned, not added up, so that a repeated run of the block reports only its own
            // result.
            changed = counts.added + counts.removed;
        },
        plan.insert, true);
    return changed;
}

} // namespace

json FornCmpExtraModule::automatica(const QStringList &args, CallStats &stats, const CallContext &caller)
{
    DbSession &session = currentSession_();
    const BulkPlan plan = automaticaPlan(session, args);
    long long changed = 0;
    // An empty selection returns 0 without opening a transaction or recording a batch.
    if (!plan.nothing) {
        Journal journal(session, caller, "Automatica", args);
        changed = runJournalled(session, plan, journal);
    }
    stats.rows = changed;
    return changed;
}

json FornCmpExtraModule::setExpFornCmpExt(const QStringList &args, CallStats &stats, const CallContext &caller)
{
    DbSession &session = currentSession_();
    const BulkPlan plan = exportPlan(session, args);
    long long changed = 0;
    if (!plan.nothing) {
        // The method name given here tells these batches apart from those of automatica; the rest
        // of the path is the same.
        Journal journal(session, caller, "SetExpFornCmpExt", args);
        changed = runJournalled(session, plan, journal);
    }
    stats.rows = changed;
    return changed;
}

json FornCmpExtraModule::setData(const QStringList &args, CallStats &stats, const CallContext &caller)
{
    // The transaction and the journal batch are handled inside the call, so no Journal is created
    // here. A refused delta throws and applies nothing.
    const long long changed = applyFornCmpExtraDelta(currentSession_(), args[0], maxPacketBytes_, caller);
    stats.rows = changed;
    return changed;
}

json FornCmpExtraModule::desfazerLote(const QStringList &args, CallStats &stats, const CallContext &caller)
{
    bool ok = false;
    const long long batch = args[0].toLongLong(&ok);
    // toLongLong accepts surrounding spaces and a leading plus, so " 12" and "+12" are refused
    // separately; "0" and "-3" fail the sign test, and a number too large clears ok.
    if (!ok || batch <= 0 || args[0].trimmed() != args[0] || args[0].startsWith(QLatin1Char('+')))
        throw RpcError(kInvalidParams, "Número de lote inválido: informe o número de um lote do histórico.",
                       "batch must be a positive integer");
    DbSession &session = currentSession_();
    // The undo is journalled as a batch of its own.
    Journal journal(session, caller, "DesfazerLote", args);
    long long changed = 0;
    // A concurrent undo of the same batch fails on the unique NRLOTEDESFEITO: run again, and the
    // batch is then found undone.
    session.write(
        [&] {
            journal.begin();
            const JournalCounts counts = journal.undo(batch);
            // One undo can put pairs back and take others out, so both counts make up the result.
            changed = counts.added + counts.removed;
        },
        true, true);
    stats.rows = changed;
    return changed;
}

} // namespace appserver
