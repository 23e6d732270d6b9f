// Which database a test executable runs on: SQLite always (a temporary file), PostgreSQL and
// Firebird when scripts/engines exported their URL; otherwise the test is skipped (exit 77), and
// under CI=true a missing engine fails.
#pragma once

#include "host/db/DatabaseConnection.h"

#include <QString>

struct TestEngine
{
    QString name;         // "sqlite", "postgresql", "firebird"
    QString url;          // empty when not available
    QString passwordVariable;
    QString skipReason;   // why url is empty

    static TestEngine fromName(const QString &name, const QString &sqliteFile);
    DatabaseOpenOptions openOptions() const;
};

// Returns -1 to go on, or the exit code for main (77 skipped, 1 failure under CI).
int checkEngineAvailable(const TestEngine &engine);
