/*
 * Compiles a Free Pascal program into a working directory, runs it as a child process and turns
 * its text output into structures that tests can compare. A test's main goes through execWithPeer,
 * which builds first and starts the tests only if that gave a path. The tests then pass that path
 * to runPeer and the captured output to parseDump. If the build fails, the exit code says whether
 * this counts as a skip or a failure.
 */
#include "FpcPeer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <cstdio>

#ifndef PEER_DIR
#error "PEER_DIR must name tests/packet/peer"
#endif

namespace fpcpeer {

QString buildPeer(const QString &dir, QString *failure)
{
    const QString fpc = QStandardPaths::findExecutable(QStringLiteral("fpc"));
    if (fpc.isEmpty()) {
        *failure = QStringLiteral("fpc not found");
        return {};
    }
    const QString source = QDir(dir).filePath(QStringLiteral("peer.pas"));
    // QFile::copy does not overwrite, so a source left from an earlier run would otherwise be
    // compiled in place of the current one.
    QFile::remove(source);
    QFile::copy(QStringLiteral(PEER_DIR "/peer.pas"), source);
    QProcess build;
    build.setWorkingDirectory(dir);
    build.setProcessChannelMode(QProcess::MergedChannels);
    build.start(fpc, {QStringLiteral("-O1"), QStringLiteral("-FE") + dir, QStringLiteral("-FU") + dir,
                      QStringLiteral("peer.pas")});
    build.waitForFinished(300000);
    const QString peer = QDir(dir).filePath(QStringLiteral("peer"));
    // The compiler's exit code alone is not enough: the executable must also be there, since its
    // path is what callers get.
    if (build.exitStatus() != QProcess::NormalExit || build.exitCode() != 0 || !QFile::exists(peer)) {
        std::fprintf(stderr, "%s\n", build.readAll().constData());
        *failure = QStringLiteral("the Free Pascal peer does not build");
        return {};
    }
    return peer;
}

PeerResult runPeer(const QString &peer, const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    p.start(peer, args);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

namespace {

// A value as the peer shows it: quoted, with "{N chars/M bytes}" when they differ.
QString peerValue(QString text)
{
    if (text == QLatin1String("<null>"))
        return text;
    // The length note stands after the closing quote, so it must go first; then the outer quotes
    // are the first and last characters and can be cut off.
    static const QRegularExpression lengths(QStringLiteral("\\{\\d+ chars/\\d+ bytes\\}$"));
    text.remove(lengths);
    return text.mid(1, text.size() - 2);
}

} // namespace

PeerDump parseDump(const QString &out)
{
    // changeCount stays -1 until its line is met, which also marks the end of the field list:
    // lines that look like fields are ignored after it.
    PeerDump dump;
    static const QRegularExpression fieldLine(QStringLiteral("^  (\\S+)\\s+type=(\\S+)\\s+size=(\\d+)"));
    static const QRegularExpression rowLine(QStringLiteral("^row \\d+ \\[(\\w+)\\](.*)$"));
    for (const QString &line : out.split(u'\n')) {
        if (line.startsWith(QLatin1String("changecount: "))) {
            dump.changeCount = line.mid(13).toInt();
            continue;
        }
        if (const auto m = fieldLine.match(line); m.hasMatch() && dump.changeCount < 0) {
            dump.fields << PeerField{m.captured(1), m.captured(2), m.captured(3).toInt()};
            continue;
        }
        const auto m = rowLine.match(line);
        if (!m.hasMatch())
            continue;
        // Fields come in declared order: each value runs up to the next " NAME=".
        const QString rest = m.captured(2);
        PeerRow row{m.captured(1), {}};
        qsizetype at = 0;
        for (qsizetype i = 0; i < dump.fields.size(); ++i) {
            const QString key = QStringLiteral(" %1=").arg(dump.fields[i].name);
            const qsizetype start = rest.indexOf(key, at) + key.size();
            const qsizetype end = i + 1 < dump.fields.size()
                                      ? rest.indexOf(QStringLiteral(" %1=").arg(dump.fields[i + 1].name), start)
                                      : rest.size();
            // With fields A and B and the rest ` A="x" B="y"`, A's value starts at 3 and ends at
            // 6, where " B=" begins, which gives `"x"`.
            row.values << peerValue(rest.mid(start, end - start));
            at = end;
        }
        dump.rows << row;
    }
    return dump;
}

int peerUnavailable(const QString &why)
{
    if (qgetenv("CI") == "true") {
        std::fprintf(stderr, "FAIL: %s (CI=true requires the Free Pascal peer: fp-compiler fp-units-fcl)\n",
                     qPrintable(why));
        return 1;
    }
    std::printf("SKIP: %s; install fp-compiler fp-units-fcl to run the interoperability test\n", qPrintable(why));
    return 77;
}

int execWithPeer(QObject &test, int argc, char **argv, const QString &dir, QString *peer)
{
    QString failure;
    *peer = buildPeer(dir, &failure);
    if (peer->isEmpty())
        return peerUnavailable(failure);
    return QTest::qExec(&test, argc, argv);
}

} // namespace fpcpeer
