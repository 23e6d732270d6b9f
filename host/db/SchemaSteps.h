// The schema's upgrade steps after version 1, one file each; Schema.cpp lists them in order.
#pragma once

#include "host/db/DatabaseUrl.h"

#include <QSqlDatabase>

namespace erpdb_internal {

// Version 2: the name columns (NMESTADO, NMMUNICIPIO, NMRAZSOCFORN, NMFANTFORN) sort as Portuguese
// names, through the collation PTBR of each engine; the rows stay as they are.
void collateNameColumns(const QSqlDatabase &db, DatabaseEngine engine);

// Version 5 (after the journal's objects of this version exist): the journal's pairs of an older
// database, one row per pair in LOTEFORNCMPEXTRAPAR, go into LOTEFORNCMPEXTRAMUN as one row per
// batch, municipality and operation; the old table is dropped. Rerunnable after a failure half-way.
void convertJournalPairs(const QSqlDatabase &db, DatabaseEngine engine);

}  // namespace erpdb_internal
