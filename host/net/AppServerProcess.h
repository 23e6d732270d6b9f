#pragma once
// An erp-appserver child process on a free loopback port, for erp-client --demo and the
// end-to-end tests: starts it, reads "listening on HOST:PORT" from its first line of output,
// and stops it when destroyed. Also runs erp-admin to prepare a database.
#include <QProcess>
#include <QString>
#include <QStringList>

class AppServerProcess {
public:
    AppServerProcess() = default;
    ~AppServerProcess();
    AppServerProcess(const AppServerProcess &) = delete;
    AppServerProcess &operator=(const AppServerProcess &) = delete;

    // Starts program --listen 127.0.0.1:0 --database databaseUrl extraArgs... and waits up to
    // timeoutMs for its address. Throws std::runtime_error (with what the server wrote) on failure.
    void start(const QString &program, const QString &databaseUrl, const QStringList &extraArgs = {},
               int timeoutMs = 20000);
    void stop();
    bool running() const { return process_.state() != QProcess::NotRunning; }
    QString host() const { return host_; }
    int port() const { return port_; }

private:
    QProcess process_;
    QString host_;
    int port_ = 0;
};

// Where a binary of this project is: next to the running executable, in ../bin, or in
// $ERP_BINARY_DIR/bin (tests). Returns the bare name when none exists (found on PATH, or fails to start).
QString LocateErpBinary(const QString &name);

// Runs program with args and waits. Throws std::runtime_error with its output when it fails.
void RunErpTool(const QString &program, const QStringList &args, int timeoutMs = 120000);

// Creates the schema and demo data in the SQLite file path unless it already exists.
// Returns true when it created the file.
bool EnsureDemoDatabase(const QString &sqlitePath);
