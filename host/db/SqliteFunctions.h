// SQLite side of the database objects: the PARAM table function and an instr() with the built-in's
// exact results that answers repeated searches in one long list from an index, and the collation
// of the name columns.
#pragma once

struct sqlite3;

// Registers PARAM, instr(X,Y) and the name collation PTBR (PortugueseCollation.h) on one
// connection; registering twice is a no-op.
// Returns an SQLite result code.
int registerSqliteFunctions(sqlite3 *db);
