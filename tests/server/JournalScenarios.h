// The change journal, undo and preview against a live erp-appserver on any engine.
// They use QtTest macros: call them from a test slot and check QTest::currentTestFailed().
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace servertest {

// One call with the client's user header (and a bearer token when given).
nlohmann::json callAs(int port, const std::string &method, nlohmann::json params, const std::string &user,
                      const std::string &token = {});

// For each write method and pre-existing state: the batch records exactly the pairs added or
// removed, the preview counted them beforehand, and undoing it restores the whole table.
void checkJournalExactness(int port, const QString &url);

// Undo after unrelated changes, of pairs whose supplier is gone, twice, and from two clients at once.
void checkUndo(int port, const QString &url);

// History filters and pages, and hostile arguments of the new methods.
void checkHistoryAndHostileInput(int port, const QString &url);

class ServerProcess;
// A large batch (Automatica "T","T","I" over the demo register) undone on a server killed with
// SIGKILL mid-call: the table is as before the undo or as after the whole undo, and the journal
// says the same; a server started again then undoes it fully. serverArgs: the server's database
// arguments. waitForOrphans returns once the engine has ended the killed server's sessions.
void checkKillDuringUndo(const QString &url, const QStringList &serverArgs,
                         const std::function<void()> &waitForOrphans);

// A database at schema version 1 (no journal) upgraded in place: every row kept, journal usable.
void checkUpgradeFromVersion1(const QString &url);

// A database at schema version 4 (one journal row per pair) holding batches, upgraded in place
// from a conversion left half-way: every batch keeps its pairs and can be undone.
void checkUpgradeFromVersion4(const QString &url, const QStringList &serverArgs);

// An exclusion while another connection deletes one of its pairs: the journal stays exact.
void checkExclusionBesideAnotherWriter(int port, const QString &url);

} // namespace servertest
