// Tables of the change journal of FORNCMPEXTRA (schema version 5): one row per batch (a write
// call) and one per municipality and operation of the batch, holding the pairs it added or removed
// there as a list of suppliers.
#pragma once

#include "host/db/DatabaseUrl.h"

#include <QStringList>

// Batches: LOTEFORNCMPEXTRA. Pairs: LOTEFORNCMPEXTRAMUN, one row per (NRLOTE, CDPAIS, SGESTADO,
// CDMUNICIPIO, IDOPERACAO) with IDOPERACAO 'I' added or 'E' removed, QTPARES the number of
// suppliers in the row and DSFORNECEDORES their codes in CDFORNECED order (JournalLists.h): a
// VARCHAR(21)[] on PostgreSQL, a JSON array of strings on SQLite, on Firebird a text of "NN" + code
// per supplier (NN: the code's length in characters, two digits), expanded by the procedure
// P_FORNECEDORESLOTE.
inline constexpr const char *kJournalBatchTable = "LOTEFORNCMPEXTRA";
inline constexpr const char *kJournalPairTable = "LOTEFORNCMPEXTRAMUN";
// PostgreSQL and Firebird number batches from this sequence; SQLite takes MAX + 1 (one writer).
inline constexpr const char *kJournalSequence = "SQ_LOTEFORNCMPEXTRA";
// Firebird: selectable procedure taking a DSFORNECEDORES text, returning CDFORNECED per supplier.
inline constexpr const char *kJournalListProcedure = "P_FORNECEDORESLOTE";

// CREATE statements of the journal for the engine, in order (tables, indexes, sequence; on
// Firebird last a CREATE OR ALTER PROCEDURE).
// The pairs carry no foreign keys: a journal outlives the municipalities and suppliers it names.
QStringList journalDdl(DatabaseEngine engine);
