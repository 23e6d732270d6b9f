#pragma once
// End-to-end fixture of the main screen: a small known set of states, municipalities and suppliers
// on the engine's database, the host connection "dtbGeral" on it, and a real erp-appserver child on
// 127.0.0.1 over the same database whose per-request log lines are counted per method.
#include <QString>
#include <QVariantList>
#include <memory>

#include "tests/db/TestEngine.h"

namespace servertest {
class ServerProcess;
}

// erp-appserver (tests/server's ServerProcess) with its request log counted per method.
class TestAppServer {
public:
    TestAppServer();
    ~TestAppServer();
    // Starts the server on the engine's database; throws std::runtime_error on failure.
    void start(const TestEngine &engine);
    void stop();
    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const;
    // Requests of method the server has logged since the last resetCounts().
    int calls(const QString &method) const;
    void resetCounts();
    void settleLog() const;

private:
    std::unique_ptr<servertest::ServerProcess> process_;
    qsizetype logStart_ = 0;
};

class TestDatabase {
public:
    // Opens the host connection on the engine's database and creates the schema where missing.
    void open(const TestEngine &engine);
    // Replaces the rows of the four tables with the fixture's: the database may be shared with
    // other suites and a test may have changed it.
    void reset() const;
    void close();
    // Runs a statement on the host connection; throws std::runtime_error on failure.
    void exec(const QString &sql, const QVariantList &values = {}) const;
    int count(const QString &sql, const QVariantList &values = {}) const;
};
