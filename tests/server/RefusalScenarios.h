// What a failed write becomes for the client, through the server's database session on the
// engine of a URL (SQLite, PostgreSQL, Firebird). Uses QtTest macros: call it from a test slot.
#pragma once

#include <QString>

namespace servertest {

// A trigger's refusal and a constraint: -32002, the connection kept. The database busy: -32001
// with the busy text. The connection lost (PostgreSQL, Firebird; SQLite has none to lose):
// -32001. No -32001 carries the URL or the driver's text; the fixture's rows are left unchanged.
void checkRefusalClassification(const QString &url);

} // namespace servertest
