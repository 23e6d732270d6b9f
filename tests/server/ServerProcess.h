// Runs the real erp-appserver binary as a child process on 127.0.0.1 port 0.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <string>

namespace servertest {

class ServerProcess
{
public:
    // Starts the server with --listen 127.0.0.1:0 plus args and waits for "listening on".
    explicit ServerProcess(const QStringList &args, const QStringList &extraEnvironment = {});
    ~ServerProcess();

    bool started() const { return port_ > 0; }
    int port() const { return port_; }
    QString firstLine() const { return firstLine_; }
    QString standardError();  // what the server logged so far
    // Calls of method in the request log so far; and the same once it has stopped growing (three
    // quiet looks 50 ms apart, 2 s at most), for calls a screen makes after the step that caused them.
    int loggedCalls(const char *method);
    int settledLoggedCalls(const char *method);
    void killHard();          // SIGKILL, then wait
    QProcess &process() { return process_; }

private:
    QProcess process_;
    int port_ = 0;
    QString firstLine_;
    QString stderrSoFar_;
};

QString appServerBinary();

// POSTs one JSON-RPC request with a fresh connection; returns the parsed answer (or a
// {"transport": "..."} object when the transport failed).
nlohmann::json postRpc(int port, const nlohmann::json &request, const std::string &token = {});

} // namespace servertest
