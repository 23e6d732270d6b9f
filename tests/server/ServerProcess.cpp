/*
 * Runs the server as a child process, reads its port from the first line on standard output and
 * counts calls in its log on standard error. A failed start throws nothing: the port stays 0 and
 * started() is false, so callers must check that first. postRpc is independent of the process
 * object and needs only a port.
 */
#include "ServerProcess.h"

#include <QProcessEnvironment>
#include <QTest>
#include <csignal>
#include <sys/prctl.h>
#include <httplib.h>

namespace servertest {

QString appServerBinary()
{
    return QStringLiteral(ERP_APPSERVER_BINARY);
}

ServerProcess::ServerProcess(const QStringList &args, const QStringList &extraEnvironment)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the first '=' separates: "A=b=c" sets A to "b=c".
    for (const QString &entry : extraEnvironment)
        env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    process_.setProcessEnvironment(env);
    // A test that dies without its destructor must not leave its server running.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process_.start(appServerBinary(), QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")} + args);
    if (!process_.waitForStarted(10000))
        return;
    // Also ends when the process exits, so a server that refuses its arguments is not waited for.
    while (!process_.canReadLine() && process_.state() == QProcess::Running)
        process_.waitForReadyRead(200);
    firstLine_ = QString::fromUtf8(process_.readLine()).trimmed();
    const QString prefix = QStringLiteral("listening on 127.0.0.1:");
    if (firstLine_.startsWith(prefix))
        port_ = firstLine_.mid(prefix.size()).toInt();
}

ServerProcess::~ServerProcess()
{
    // SIGTERM first, so that the server can shut down by itself, and SIGKILL if it has not ended
    // within 10 s.
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
}

QString ServerProcess::standardError()
{
    // The server logs a call before answering it, but QProcess moves pipe data into its buffer only
    // from the event loop or a wait: take what the pipe holds now, so no logged call is missed.
    process_.setReadChannel(QProcess::StandardError);
    while (process_.waitForReadyRead(0)) {
    }
    process_.setReadChannel(QProcess::StandardOutput);
    // Reading empties QProcess's buffer, so the total is kept here for later counts.
    stderrSoFar_ += QString::fromUtf8(process_.readAllStandardError());
    return stderrSoFar_;
}

int ServerProcess::loggedCalls(const char *method)
{
    // The space after the name keeps a longer method name with the same beginning from being
    // counted.
    return int(standardError().count(QStringLiteral("method=") + QLatin1String(method) + QLatin1Char(' ')));
}

int ServerProcess::settledLoggedCalls(const char *method)
{
    int count = loggedCalls(method);
    // Any change starts the quiet count again: looks of 2, 3, 3, 3, 3 return 3 after four rounds.
    // qWait keeps the event loop running, so a screen in this process can go on making its calls.
    for (int quiet = 0, round = 0; quiet < 3 && round < 40; ++round) {
        QTest::qWait(50);
        const int now = loggedCalls(method);
        quiet = now == count ? quiet + 1 : 0;
        count = now;
    }
    return count;
}

void ServerProcess::killHard()
{
    // The wait also makes the state NotRunning, so the destructor has nothing to stop.
    process_.kill();
    process_.waitForFinished(10000);
}

nlohmann::json postRpc(int port, const nlohmann::json &request, const std::string &token)
{
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(120, 0);
    httplib::Headers headers;
    if (!token.empty())
        headers.emplace("Authorization", "Bearer " + token);
    const auto res = client.Post("/rpc/Cmp08100.rdmFornCmpExtra", headers, request.dump(), "application/json");
    // Returned as an answer and not thrown, because callers run this on plain threads, where an
    // uncaught exception would end the test process.
    if (!res)
        return {{"transport", httplib::to_string(res.error())}};
    // With exceptions off, a malformed body gives a discarded value, tested next.
    nlohmann::json answer = nlohmann::json::parse(res->body, nullptr, false);
    if (answer.is_discarded())
        return {{"transport", "malformed answer, HTTP " + std::to_string(res->status)}};
    answer["httpStatus"] = res->status;
    return answer;
}

} // namespace servertest
