// Scenarios run against a live erp-appserver on any engine (SQLite, PostgreSQL, Firebird).
// They use QtTest macros: call them from a test slot and check QTest::currentTestFailed().
#pragma once

#include <QString>

namespace servertest {

// Every method over HTTP on the fixture of createFixture(): results, counts, refusals.
void checkMethodsOverHttp(int port, const QString &url);

// 32 clients inserting and deleting the same pairs at once: every call answered, and each
// pair present exactly when its successful inserts outnumber its successful deletes.
void checkConcurrentWriters(int port, const QString &url);

class ServerProcess;
// Starts Automatica("T", "T", "I") on the server and kills the server with SIGKILL 1.5 s later;
// false when the call was answered before the kill (the data set is too small to prove anything).
bool killDuringAutomatica(ServerProcess &server);

} // namespace servertest
