// The Free Pascal peer (peer.pas in this folder) for interoperability tests: built with fpc
// into a directory of the test run, run on packet files, its `dump` output parsed.
// Compile with PEER_DIR set to this folder.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace fpcpeer {

struct PeerResult
{
    int exitCode = -1;
    QString out;
    QString err;
};

struct PeerField
{
    QString name;
    QString type;  // as FPC names it: ftString, ftFixedChar, ...
    int size = 0;
};

// One visible row: its update status (usUnmodified, usInserted, ...) and the value of every
// field in declared order ("<null>" for NULL).
struct PeerRow
{
    QString status;
    QStringList values;
};

struct PeerDump
{
    QList<PeerField> fields;
    int changeCount = -1;
    QList<PeerRow> rows;
};

// Builds the peer in dir; returns its path, or an empty string with *failure set.
QString buildPeer(const QString &dir, QString *failure);

// Runs the built peer in a UTF-8 locale (accents become '?' otherwise).
PeerResult runPeer(const QString &peer, const QStringList &args);

// Parses the output of `peer dump` / `peer edit`.
PeerDump parseDump(const QString &out);

// Exit code of a test that cannot build the peer: 77 (skipped), or 1 under CI=true.
int peerUnavailable(const QString &why);

// main() of a peer test: builds the peer in dir (setting *peer) and runs test with QTest,
// or returns peerUnavailable() when the peer cannot be built.
int execWithPeer(QObject &test, int argc, char **argv, const QString &dir, QString *peer);

} // namespace fpcpeer
