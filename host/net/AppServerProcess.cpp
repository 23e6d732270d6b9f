/*
 * Runs the project's programs as child processes and turns their failures into exceptions with
 * user-readable messages. The server is long-lived: start launches it, polls its standard output
 * for the line with its address, then forwards further output, and stop ends it. The admin tool is
 * run to completion, with its exit checked, and is used twice to build a demo database. Waits in
 * both cases block the calling thread up to a time limit.
 */
#include "host/net/AppServerProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <stdexcept>
#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace {

[[noreturn]] void failWith(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

} // namespace

AppServerProcess::~AppServerProcess()
{
    stop();
}

void AppServerProcess::start(const QString &program, const QString &databaseUrl, const QStringList &extraArgs,
                             int timeoutMs)
{
    // A server left from an earlier start is ended first, because one QProcess can run one program
    // at a time.
    stop();
    // Until it is listening its standard error is kept for the message of a failed start.
    process_.setProcessChannelMode(QProcess::SeparateChannels);
#ifdef Q_OS_LINUX
    // If this process dies without stopping it (a crash, a kill), the server goes with it.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    QStringList args{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--database"),
                     databaseUrl};
    args << extraArgs;
    process_.start(program, args);
    if (!process_.waitForStarted(timeoutMs))
        failWith(QStringLiteral("Não foi possível iniciar o servidor de aplicação %1: %2.")
                     .arg(program, process_.errorString()));

    static const QRegularExpression listening(QStringLiteral("^listening on (\\S+):(\\d+)\\s*$"));
    QDeadlineTimer deadline(timeoutMs);
    QByteArray output;
    while (!deadline.hasExpired()) {
        // A partly written line is left in the buffer until its line end arrives.
        if (process_.canReadLine()) {
            const QString line = QString::fromUtf8(process_.readLine()).trimmed();
            const QRegularExpressionMatch m = listening.match(line);
            if (!m.hasMatch())
                failWith(QStringLiteral("O servidor de aplicação %1 não informou seu endereço; escreveu: %2")
                             .arg(program, line));
            host_ = m.captured(1);
            port_ = m.captured(2).toInt();
            // From now on its output is passed on to ours, so that its pipes never fill up.
            fputs(process_.readAllStandardError().constData(), stderr);
            QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_,
                             [this] { fputs(process_.readAllStandardOutput().constData(), stdout); });
            QObject::connect(&process_, &QProcess::readyReadStandardError, &process_,
                             [this] { fputs(process_.readAllStandardError().constData(), stderr); });
            return;
        }
        // Checked after the buffered lines, so an address written just before the process ended is
        // still read.
        if (process_.state() == QProcess::NotRunning)
            break;
        // Waits in slices of at most 200 ms, so the deadline and the process state are looked at
        // again regularly. The lower bound of 1 keeps the argument positive when the time has just
        // run out.
        process_.waitForReadyRead(int(qMax<qint64>(1, qMin<qint64>(deadline.remainingTime(), 200))));
    }
    // Must be taken before stop, after which the process is no longer running in either case and
    // the two messages could not be told apart.
    const bool exited = process_.state() == QProcess::NotRunning;
    stop();
    // What the process wrote stays readable after it has ended.
    const QString said = QString::fromUtf8(process_.readAllStandardError()).trimmed();
    QString message = exited ? QStringLiteral("O servidor de aplicação %1 terminou ao iniciar (código %2).")
                                   .arg(program)
                                   .arg(process_.exitCode())
                             : QStringLiteral("O servidor de aplicação %1 não ficou pronto em %2 s.")
                                   .arg(program)
                                   .arg(timeoutMs / 1000);
    if (!said.isEmpty())
        message += QLatin1Char('\n') + said;
    failWith(message);
}

void AppServerProcess::stop()
{
    // Makes the call harmless before any start and when repeated, as happens when the destructor
    // follows an explicit stop.
    if (process_.state() == QProcess::NotRunning)
        return;
    // Asks the process to end and gives it 5 s to do so; then it is killed, with up to 2 s more
    // for that to take effect. The caller can thus be blocked for about 7 s.
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(2000);
    }
}

QString LocateErpBinary(const QString &name)
{
    QStringList dirs;
    // The application directory is known only once an application object exists; without one, just
    // the environment variable is consulted.
    if (QCoreApplication::instance()) {
        const QString appDir = QCoreApplication::applicationDirPath();
        dirs << appDir << appDir + QStringLiteral("/../bin");
    }
    const QString binaryDir = qEnvironmentVariable("ERP_BINARY_DIR");
    if (!binaryDir.isEmpty())
        dirs << binaryDir + QStringLiteral("/bin");
    for (const QString &dir : dirs) {
        const QFileInfo candidate(dir + QLatin1Char('/') + name);
        if (candidate.isFile() && candidate.isExecutable())
            return QDir::cleanPath(candidate.absoluteFilePath());
    }
    return name;
}

void RunErpTool(const QString &program, const QStringList &args, int timeoutMs)
{
    QProcess process;
    // With both channels merged, readAll below gives errors and normal output together, in the
    // message of a failed run.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    // The limit applies to starting and to finishing separately, so the whole call may take up to
    // about twice timeoutMs.
    if (!process.waitForStarted(timeoutMs))
        failWith(QStringLiteral("Não foi possível executar %1: %2.").arg(program, process.errorString()));
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        failWith(QStringLiteral("%1 %2 não terminou em %3 s.").arg(program, args.join(QLatin1Char(' '))).arg(timeoutMs / 1000));
    }
    // The exit status is tested as well, since the exit code means nothing after a crash.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        failWith(QStringLiteral("%1 %2 falhou (código %3): %4")
                     .arg(program, args.join(QLatin1Char(' ')))
                     .arg(process.exitCode())
                     .arg(QString::fromUtf8(process.readAll()).trimmed()));
}

bool EnsureDemoDatabase(const QString &sqlitePath)
{
    // Existence alone decides; the content of the file is not looked at.
    if (QFileInfo::exists(sqlitePath))
        return false;
    // SQLite creates a missing file but not its missing directories.
    QDir().mkpath(QFileInfo(sqlitePath).absolutePath());
    const QString admin = LocateErpBinary(QStringLiteral("erp-admin"));
    const QString url = QStringLiteral("sqlite:") + QFileInfo(sqlitePath).absoluteFilePath();
    try {
        // The schema must exist before the demo data can be put in.
        RunErpTool(admin, {QStringLiteral("init"), url});
        RunErpTool(admin, {QStringLiteral("demo"), url});
    } catch (...) {
        // A half-made file would be taken for a ready one at the next start.
        QFile::remove(sqlitePath);
        // SQLite's write-ahead log and shared-memory files lie beside the database and belong to
        // it, so they go too.
        QFile::remove(sqlitePath + QStringLiteral("-wal"));
        QFile::remove(sqlitePath + QStringLiteral("-shm"));
        throw;
    }
    return true;
}
