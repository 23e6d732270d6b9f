// Tables of the change journal of FORNCMPEXTRA (schema version 3): one row per batch (a write
// call) and one per pair the batch added or removed.
#pragma once

#include "host/db/DatabaseUrl.h"

#include <QStringList>

// Batches: LOTEFORNCMPEXTRA. Pairs: LOTEFORNCMPEXTRAPAR (IDOPERACAO 'I' added, 'E' removed).
inline constexpr const char *kJournalBatchTable = "LOTEFORNCMPEXTRA";
inline constexpr const char *kJournalPairTable = "LOTEFORNCMPEXTRAPAR";
// PostgreSQL and Firebird number batches from this sequence; SQLite takes MAX + 1 (one writer).
inline constexpr const char *kJournalSequence = "SQ_LOTEFORNCMPEXTRA";

// CREATE statements of the journal for the engine, in order (tables, indexes, sequence).
// The pairs carry no foreign keys: a journal outlives the municipalities and suppliers it names.
QStringList journalDdl(DatabaseEngine engine);
