// SetData: applies a delta of the client's supplier list to FORNCMPEXTRA.
#pragma once

#include "server/rpc/CallContext.h"

#include <QString>
#include <QtGlobal>

namespace appserver {

class DbSession;

// Applies every insert, delete and modification of the delta in one transaction and returns
// the number of rows changed. Inserts of an existing pair or of an unknown municipality or
// supplier fail with kRowConflict; a delete or modification whose original row is gone fails
// with kRowChanged; a malformed delta, or one above maxPacketBytes, with kInvalidParams. Nothing
// is applied on failure. The net change of each pair is journalled as one batch of caller's.
long long applyFornCmpExtraDelta(DbSession &session, const QString &deltaXml, qint64 maxPacketBytes,
                                 const CallContext &caller);

} // namespace appserver
