// The packets of the real erp-appserver loaded by an independent reader of the format, the
// Free Pascal peer (tests/packet/peer): over the demo database of erp-admin, every field and
// every value the peer shows must be what the server sent. Without fpc the test is skipped
// (exit 77); under CI=true a missing fpc is a failure.
#include "ServerFixture.h"
#include "ServerProcess.h"

#include "host/packet/PacketCodec.h"
#include "tests/packet/peer/FpcPeer.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace servertest;
using nlohmann::json;

namespace {

// Empty until main passes its address to execWithPeer; the tests then hand the value to each
// runPeer call.
QString g_peer;
// Points at a QTemporaryDir local to main, set before the tests start. It is valid only while main
// runs, so nothing may use it from a static initialiser or after main returns.
QTemporaryDir *g_work = nullptr;

// A supplier with what the demo data lacks: NULL columns and a name longer than its field
// in characters, with XML specials. It serves the longest-named municipality.
const char *kOddSupplier =
    "INSERT INTO FORNECEDOR (CDFORNECED, NRINSJURFORN, IDTPIJURFORN, NMRAZSOCFORN, NMFANTFORN) VALUES "
    "('900000000000000000001', NULL, 'O', 'Comércio \"Irmãos\" & Filhos <Distribuição> de Peças Ltda', NULL)";

// A short write is fatal, so a returned path never names a file known to be cut. The QFile closes
// when the function returns, which flushes the bytes before the peer opens the path. Opening with
// WriteOnly empties an existing file, so every row of packetLoadsInPeer can reuse the name
// packet.xml.
QString writeTemp(const QString &name, const std::string &bytes)
{
    const QString path = g_work->filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

int runAdmin(const QStringList &args)
{
    QProcess admin;
    // Both output channels are merged so that the warning below carries whatever the tool printed,
    // on either one.
    admin.setProcessChannelMode(QProcess::MergedChannels);
    admin.start(QStringLiteral(ERP_ADMIN_BINARY), args);
    admin.waitForFinished(120000);
    if (admin.exitStatus() != QProcess::NormalExit || admin.exitCode() != 0)
        qWarning("erp-admin: %s", admin.readAll().constData());
    // A crash has no meaningful exit code, so it becomes -1, which cannot be mistaken for the 0
    // that initTestCase demands.
    return admin.exitStatus() == QProcess::NormalExit ? admin.exitCode() : -1;
}

} // namespace

class tst_ServerPeer : public QObject
{
    Q_OBJECT

    QString url;
    // One server shared by all the tests. It is created only after the demo database exists, and
    // the tests just read through it once initTestCase has made its changes.
    std::unique_ptr<ServerProcess> server;

    json call(const std::string &method, const json &params)
    {
        return postRpc(server->port(), request(method, params));
    }

private slots:
    void initTestCase()
    {
        url = QStringLiteral("sqlite:") + g_work->filePath(QStringLiteral("demo.sqlite"));
        QCOMPARE(runAdmin({QStringLiteral("demo"), url}), 0);
        execSql(url, QString::fromUtf8(kOddSupplier));
        server = std::make_unique<ServerProcess>(QStringList{QStringLiteral("--database"), url,
                                                             QStringLiteral("--log-level"), QStringLiteral("warning")});
        QVERIFY2(server->started(), qPrintable(server->firstLine() + server->standardError()));
        // Supplier 1 and the odd supplier serve the municipalities whose names run longest in
        // UTF-8, and every supplier serves Barro Preto: packets with the hard values.
        const json added = call("Automatica", {"'1058BA0040','1058MA0187','1058MG0757','1058MT0140','1058PB0197',"
                                               "'1058PI0185'",
                                               "'1','900000000000000000001'", "I"});
        QVERIFY2(added.contains("result"), added.dump().c_str());
        // Six municipalities times two suppliers give the 12 new rows.
        QCOMPARE(added["result"].get<long long>(), 12);
        const json all = call("Automatica", {"'1058BA0040'", "T", "I"});
        // Here T takes the place of a supplier list. The exact count depends on the demo data, so
        // the check is only a lower bound.
        QVERIFY2(all.contains("result") && all["result"].get<long long>() > 250, all.dump().c_str());
        // One more supplier serving only a name that is longer in bytes (33) than in characters (31).
        execSql(url, QStringLiteral("INSERT INTO FORNECEDOR (CDFORNECED, NRINSJURFORN, IDTPIJURFORN, NMRAZSOCFORN, "
                                    "NMFANTFORN) VALUES ('900000000000000000002', '', 'J', '', '')"));
        const json one = call("Automatica", {"'1058PI0185'", "'900000000000000000002'", "I"});
        // The default json() is null when the answer has no result, so an error answer compares
        // unequal to 1 and is printed instead of raising an exception.
        QVERIFY2(one.value("result", json()) == 1, one.dump().c_str());
    }

    void packetLoadsInPeer_data()
    {
        // minimumRows is a lower bound on what the server must send. Without it a packet that is
        // wrongly empty would agree with an equally empty dump and pass.
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<int>("minimumRows");
        QTest::newRow("GetFornCmpExtra every supplier")
            << "GetFornCmpExtra" << QStringList{"1058", "BA", "0040"} << 300;
        // With a minimum of 0 this row rests on the other checks: the field list must still
        // arrive, and the peer must show as many rows as the server sent.
        QTest::newRow("GetFornCmpExtra empty") << "GetFornCmpExtra" << QStringList{"1058", "SP", "9999"} << 0;
        QTest::newRow("GetVd_FornCmpExtra") << "GetVd_FornCmpExtra"
                                            << QStringList{"1058", "PI", "0185", "900000000000000000001"} << 1;
        QTest::newRow("GetInscrOrigem all") << "GetInscrOrigem" << QStringList{"", "T"} << 300;
        QTest::newRow("GetInscrOrigem list")
            << "GetInscrOrigem" << QStringList{"'900000000000000000001','1','2'", ""} << 3;
        // Supplier 1 was given six municipalities in initTestCase, hence at least 6.
        QTest::newRow("GetMunicipio long names") << "GetMunicipio" << QStringList{"1"} << 6;
        QTest::newRow("GetMunicipio odd supplier") << "GetMunicipio" << QStringList{"900000000000000000001"} << 6;
        QTest::newRow("GetMunicipio longer in bytes") << "GetMunicipio" << QStringList{"900000000000000000002"} << 1;
        // This municipality was given to suppliers 1, 900000000000000000001 and
        // 900000000000000000002. The last has empty strings where the second has NULL, so one
        // packet carries both cases and the peer must keep them apart.
        QTest::newRow("GetFornCmpExtra empty strings")
            << "GetFornCmpExtra" << QStringList{"1058", "PI", "0185"} << 3;
    }

    void packetLoadsInPeer()
    {
        QFETCH(QString, method);
        QFETCH(QStringList, params);
        QFETCH(int, minimumRows);
        json args = json::array();
        for (const QString &p : params)
            args.push_back(p.toStdString());
        const json answer = call(method.toStdString(), args);
        QVERIFY2(answer.contains("result") && answer["result"].is_string(), answer.dump().c_str());
        const std::string xml = answer["result"].get<std::string>();
        // The reference is the same packet text read by the project's own reader. The two readers
        // must agree on it, so a mistake in either one shows up as a difference.
        const DataPacket sent = readPacket(QString::fromStdString(xml));
        QVERIFY(qsizetype(sent.rows.size()) >= minimumRows);

        const fpcpeer::PeerResult r = fpcpeer::runPeer(g_peer, {QStringLiteral("dump"), writeTemp("packet.xml", xml)});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const fpcpeer::PeerDump dump = fpcpeer::parseDump(r.out);
        // The sizes are compared before any indexing. QCOMPARE leaves the test function on a
        // mismatch, so the loops below never run past the end of the dump; the same holds for the
        // rows and for the values of each row.
        QCOMPARE(dump.fields.size(), qsizetype(sent.fields.size()));
        for (size_t c = 0; c < sent.fields.size(); ++c) {
            QCOMPARE(dump.fields[qsizetype(c)].name, sent.fields[c].name);
            QCOMPARE(dump.fields[qsizetype(c)].size, sent.fields[c].width);
        }
        // A packet fresh from a query must load with no pending changes, and each row below must
        // be unmodified for the same reason.
        QCOMPARE(dump.changeCount, 0);
        QCOMPARE(dump.rows.size(), qsizetype(sent.rows.size()));
        for (size_t i = 0; i < sent.rows.size(); ++i) {
            const fpcpeer::PeerRow &row = dump.rows[qsizetype(i)];
            QCOMPARE(row.status, QStringLiteral("usUnmodified"));
            QCOMPARE(row.values.size(), qsizetype(sent.fields.size()));
            for (size_t c = 0; c < sent.fields.size(); ++c) {
                const auto &value = sent.rows[i].values[c];
                // The dump writes a NULL as <null>, so an absent value is turned into that text
                // before comparing. An empty string stays empty and therefore differs from it.
                const QString expected = value ? *value : QStringLiteral("<null>");
                if (row.values[qsizetype(c)] != expected)
                    QFAIL(qPrintable(QStringLiteral("row %1 %2: peer \"%3\", server \"%4\"")
                                         .arg(i + 1)
                                         .arg(sent.fields[c].name, row.values[qsizetype(c)], expected)));
            }
        }
    }

    // The longest values reach the peer whole: names over their field size in characters
    // (Barro Preto, 37) and in UTF-8 bytes only (São Francisco de Assis do Piauí, 31/33).
    void longValuesSurvive()
    {
        const json answer = call("GetMunicipio", {"900000000000000000001"});
        QVERIFY2(answer.contains("result"), answer.dump().c_str());
        const fpcpeer::PeerResult r =
            fpcpeer::runPeer(g_peer, {QStringLiteral("dump"), writeTemp("long.xml", answer["result"].get<std::string>())});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // The search runs on the raw dump text, not on parsed values, so the closing quote right
        // after the name proves that nothing was cut from its end.
        QVERIFY(r.out.contains(QStringLiteral("NMMUNICIPIO=\"Barro Preto (antigo Gov. Lomanto Jr.)\"")));
        QVERIFY(r.out.contains(QStringLiteral("NMMUNICIPIO=\"São Francisco de Assis do Piauí\"")));
        const json suppliers = call("GetFornCmpExtra", {"1058", "PI", "0185"});
        const fpcpeer::PeerResult s = fpcpeer::runPeer(
            g_peer, {QStringLiteral("dump"), writeTemp("odd.xml", suppliers["result"].get<std::string>())});
        QVERIFY2(s.exitCode == 0, qPrintable(s.err));
        // The dump prints inner quotes as they are and shows & and < as plain characters, so the
        // XML escapes of the packet must have been undone exactly once.
        QVERIFY(s.out.contains(QStringLiteral(
            "NRINSJURFORN=<null> NMRAZSOCFORN=\"Comércio \"Irmãos\" & Filhos <Distribuição> de Peças Ltda\"")));
        QVERIFY(s.out.contains(QStringLiteral("NMFANTFORN=<null>")));
    }

    // Stops the server while the temporary directory with its database still exists; main removes
    // that directory only when it returns.
    void cleanupTestCase() { server.reset(); }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    // Must be set before execWithPeer, because initTestCase already builds the database path from
    // it. The directory is declared before the test object, so it is destroyed after it.
    g_work = &work;
    tst_ServerPeer test;
    return fpcpeer::execWithPeer(test, argc, argv, work.path(), &g_peer);
}

#include "tst_serverpeer.moc"
