// SetData: applies a delta of the client's supplier list to FORNCMPEXTRA.
#pragma once

#include <QString>
#include <QtGlobal>

namespace appserver {

class DbSession;

// Applies every insert, delete and modification of the delta in one transaction and returns
// the number of rows changed. Inserts of an existing pair or of an unknown municipality or
// supplier fail with kRowConflict; a delete or modification whose original row is gone fails
// with kRowChanged; a malformed delta, or one above maxPacketBytes, with kInvalidParams. Nothing
// is applied on failure.
long long applyFornCmpExtraDelta(DbSession &session, const QString &deltaXml, qint64 maxPacketBytes);

} // namespace appserver
