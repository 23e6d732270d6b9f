// Version 5: the journal's pairs from one row per pair (LOTEFORNCMPEXTRAPAR) to one row per
// municipality and operation (LOTEFORNCMPEXTRAMUN).
#include "host/db/JournalLists.h"
#include "host/db/SchemaSteps.h"
#include "host/db/SqlExec.h"

namespace erpdb_internal {

void convertJournalPairs(const QSqlDatabase &db, DatabaseEngine e)
{
    const QString what = QStringLiteral("converter o histórico de alterações para uma linha por município");
    if (!tableExists(db, QStringLiteral("LOTEFORNCMPEXTRAPAR")))
        return;
    // Set-based, one statement. Batches already in the new table are left out: on Firebird each
    // statement commits on its own, and a rerun after a failure before the DROP converts nothing twice.
    const QString keys = QStringLiteral("NRLOTE, CDPAIS, SGESTADO, CDMUNICIPIO, IDOPERACAO");
    execOrThrow(db,
                QStringLiteral("INSERT INTO LOTEFORNCMPEXTRAMUN (%1, QTPARES, DSFORNECEDORES) SELECT %1, COUNT(*), %2 "
                               "FROM (SELECT %1, CDFORNECED FROM LOTEFORNCMPEXTRAPAR P WHERE NOT EXISTS (SELECT 1 FROM "
                               "LOTEFORNCMPEXTRAMUN M WHERE M.NRLOTE = P.NRLOTE)%3) P GROUP BY %1")
                    .arg(keys, journalListAggregate(e, QStringLiteral("CDFORNECED")),
                         journalListNeedsOrderedRows(e) ? QStringLiteral(" ORDER BY %1, CDFORNECED").arg(keys) : QString()),
                what);
    execOrThrow(db, QStringLiteral("DROP TABLE LOTEFORNCMPEXTRAPAR"), what);
}

}  // namespace erpdb_internal
