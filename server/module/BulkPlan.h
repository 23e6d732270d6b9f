// The pairs a bulk write (Automatica, SetExpFornCmpExt) works on, as SQL over bound key lists:
// shared by the write itself and by its preview, so both always choose the same pairs.
#pragma once

#include "server/module/Journal.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace appserver {

class DbSession;

struct BulkPlan
{
    bool insert = true;   // true: the pairs "SELECT columns fromWhere" not yet in FORNCMPEXTRA
    bool nothing = true;  // an empty selection: no pair at all (no database access needed)
    QStringList columns;  // insert: country, state, municipality, supplier expressions
    QString fromWhere;    // insert: "FROM ... WHERE ..."
    QString where;        // delete: "WHERE ..." on FORNCMPEXTRA's unqualified columns
    std::function<void(DbSession &)> load;  // loads the key lists where the engine needs it (in the transaction)
    BindKeys bind;                          // binds the key lists to a statement using them
    std::function<void(DbSession &)> check; // the write's own refusals, in the transaction after load (may be empty)
};

// Automatica(municipality selection, supplier selection, mode). Throws RpcError for bad arguments.
BulkPlan automaticaPlan(DbSession &session, const QStringList &args);
// SetExpFornCmpExt(destination list, flag, municipality list, flag, origin). Throws RpcError.
BulkPlan exportPlan(DbSession &session, const QStringList &args);

// Validation only (no session needed), so bad arguments fail before any database access.
void checkAutomaticaArguments(const QStringList &args);

} // namespace appserver
