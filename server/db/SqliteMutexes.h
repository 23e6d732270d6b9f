// SQLite's mutexes as adaptive pthread mutexes, which spin briefly before they sleep.
//
// Every read transaction in WAL mode takes the process-wide mutex of the database's shared
// memory twice, for well under a microsecond. With dozens of workers reading at once, SQLite's
// default mutexes put a waiting worker to sleep on a futex and wake it again: a context switch
// for a wait far shorter than the switch. Must run before any other use of SQLite.
#pragma once

namespace appserver {

// Installs the mutexes (sqlite3_config(SQLITE_CONFIG_MUTEX)); false when SQLite refused them
// (already initialised), in which case its own stay in use.
bool useSpinningSqliteMutexes();

} // namespace appserver
