// Interoperability with an independent reader of the format: the Free Pascal peer
// (tests/packet/peer/peer.pas, built here with fpc). Packets we write are loaded there
// and every value compared; packets written there are loaded here with the same rows
// and pending changes. Without fpc the test is skipped (exit 77); under CI=true a
// missing fpc is a failure.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "host/data/TClientDataSet.h"
#include "host/packet/PacketCodec.h"
#include "tests/packet/peer/FpcPeer.h"

using fpcpeer::parseDump;
using fpcpeer::PeerDump;
using fpcpeer::PeerResult;
using fpcpeer::PeerRow;

namespace {

// Each test hands a packet to the peer as a file, runs the peer as a command and turns its printed
// dump back into rows with parseDump. On our side ourRows walks a data set into the same PeerRow
// form, peerView cuts the values to what the peer can hold, and text flattens both sides for
// QCOMPARE. g_peer and g_work are shared by the helpers and have to be set before the first test
// runs, which is why main is written by hand.
QString g_peer; // path of the built peer
// Points at a local of main, so it is valid for as long as the tests run.
QTemporaryDir *g_work = nullptr;

// Column order matters: kSizes runs parallel to this array, and the tests address columns by
// position, such as 3 for CDFORNECED, 6 for NMRAZSOCFORN and 7 for NMFANTFORN.
const char *const kFields[] = {"CDPAIS", "SGESTADO", "CDMUNICIPIO", "CDFORNECED",
                               "IDTPIJURFORN", "NRINSJURFORN", "NMRAZSOCFORN", "NMFANTFORN"};
const int kSizes[] = {4, 2, 4, 21, 1, 20, 40, 40};

// Builds the eight columns without any rows; a test fills it through setData. The columns match
// those of supplierPacket because both are made from kFields and kSizes.
std::unique_ptr<TClientDataSet> supplierSet()
{
    auto cds = std::make_unique<TClientDataSet>();
    cds->setObjectName(QStringLiteral("cdsFornCmpExtra"));
    for (int i = 0; i < 8; ++i)
        cds->AddField(QLatin1String(kFields[i]), TFieldType::ftString, kSizes[i])->setProviderFlags(0);
    return cds;
}

QString samplePath(const QString &name) { return QStringLiteral(PEER_DIR "/") + name; }

QByteArray sample(const QString &name)
{
    // A file that cannot be read ends the whole run through qFatal, because the QVERIFY macros
    // leave with a bare return and cannot be used in a function that returns a value.
    QFile f(samplePath(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing sample %s", qPrintable(name));
    return f.readAll();
}

// Overwrites a file of the same name, which lets a loop reuse one name. The QFile is closed when
// the function returns, so the peer finds the complete content on disk.
QString writeTemp(const QString &name, const QByteArray &bytes)
{
    const QString path = g_work->filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

PeerResult runPeer(const QStringList &args) { return fpcpeer::runPeer(g_peer, args); }

// The strings must match the status words of the peer's dump exactly, since rows are compared as
// text. The default branch stands for usUnmodified.
QString statusOf(TUpdateStatus s)
{
    switch (s) {
    case TUpdateStatus::usModified: return QStringLiteral("usModified");
    case TUpdateStatus::usInserted: return QStringLiteral("usInserted");
    case TUpdateStatus::usDeleted: return QStringLiteral("usDeleted");
    default: return QStringLiteral("usUnmodified");
    }
}

// Our visible rows in the peer's terms.
QList<PeerRow> ourRows(TClientDataSet &cds)
{
    QList<PeerRow> rows;
    // The walk moves the cursor and leaves it at the end, so a caller that goes on editing must
    // position the data set again.
    cds.First();
    while (!cds.Eof()) {
        PeerRow row{statusOf(cds.UpdateStatus()), {}};
        // NULL gets the same marker as in the peer's dump, which keeps it apart from an empty
        // string.
        for (TField *f : cds.Fields())
            row.values << (f->IsNull() ? QStringLiteral("<null>") : f->AsString());
        rows << row;
        cds.Next();
    }
    return rows;
}

// What the peer keeps of a value: it counts WIDTH in UTF-8 bytes and cuts silently.
QString peerKeeps(const QString &value, int width)
{
    QByteArray utf8 = value.toUtf8();
    // The limit is compared with the byte count, not the character count: an accented letter such
    // as "é" takes two bytes, so a 40-character name with three of them needs 43 and is cut at
    // width 40.
    if (utf8.size() <= width)
        return value;
    return QString::fromUtf8(utf8.left(width));
}

// Our rows as the peer can hold them.
QList<PeerRow> peerView(QList<PeerRow> rows)
{
    // The list was passed by value, so the cut is made on a copy. The NULL marker is skipped
    // because it is six characters long and would be cut in narrow columns, for example to "<nul"
    // at width 4.
    for (PeerRow &r : rows)
        for (int c = 0; c < r.values.size(); ++c)
            if (r.values[c] != QLatin1String("<null>"))
                r.values[c] = peerKeeps(r.values[c], kSizes[c]);
    return rows;
}

// One line per row, such as "usInserted 1058|SP|7107|...", gives QCOMPARE a type it can compare
// and print when rows differ.
QStringList text(const QList<PeerRow> &rows)
{
    QStringList out;
    for (const PeerRow &r : rows)
        out << r.status + u' ' + r.values.join(u'|');
    return out;
}

// The supplier packet of the module: accents, quotes, ampersands, a 40-character
// company name, NULLs and empty strings.
DataPacket supplierPacket()
{
    DataPacket p;
    for (int i = 0; i < 8; ++i) {
        PacketField f;
        f.name = QLatin1String(kFields[i]);
        f.width = kSizes[i];
        f.required = i < 4;
        p.fields.push_back(f);
    }
    p.lcid = 1046;
    using V = std::optional<QString>;
    // The first three columns are the same in all rows, so the lambda takes just the other five.
    // V() is NULL, while V(QString("")) is a present but empty value; the last two rows use both.
    auto row = [](V code, V type, V number, V company, V trade) {
        return PacketRow{0, {V("1058"), V("SP"), V("7107"), code, type, number, company, trade}, -1};
    };
    p.rows.push_back(row(V("000000000000000000017"), V("J"), V("12345678000195"), V("Comércio de Peças São Paulo Ltda"), V("Peças São Paulo")));
    p.rows.push_back(row(V("000000000000000000042"), V("F"), V("12345678909"), V("José da Conceição Araújo"), V("Pessoa Física & Cia <Zé>")));
    p.rows.push_back(row(V("000000000000000000108"), V("J"), V("98765432000110"), V("Distribuidora Médica Irmãos Gonçalves SA"), V("Médica \"Irmãos\" D'Ávila")));
    p.rows.push_back(row(V("000000000000000000250"), V("O"), V(), V("Distribuidora de Pecas Automotivas Ltda."), V(QString(""))));
    p.rows.push_back(row(V("000000000000000000333"), V(QString("")), V(QString("")), V(), V("A\\B 'x' > y & z")));
    return p;
}

} // namespace

// Every test builds its own data set and the temporary files have different names per test, so the
// order of the tests does not matter.
class TestPeerInterop : public QObject {
    Q_OBJECT
private slots:
    void supplierPacketLoadsInPeer();
    void peerChangeLogPacketsLoadHere_data();
    void peerChangeLogPacketsLoadHere();
    void ourChangeLogPacketLoadsInPeer();
    void ourDeltaLoadsInPeer();
};

void TestPeerInterop::supplierPacketLoadsInPeer()
{
    const DataPacket packet = supplierPacket();
    QCOMPARE(packetCharCount(*packet.rows[2].values[6]), 40);
    QCOMPARE(packetCharCount(*packet.rows[3].values[6]), 40);
    // written by the codec (as the server does) and by a client data set's Data
    auto cds = supplierSet();
    cds->setData(packet);
    // Both writers must give the peer the same result, so one set of checks runs over the two byte
    // strings.
    for (const QByteArray &bytes : {writePacket(packet), cds->Data().toString().toUtf8()}) {
        const PeerResult r = runPeer({QStringLiteral("dump"), writeTemp(QStringLiteral("supplier.xml"), bytes)});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const PeerDump dump = parseDump(r.out);
        QCOMPARE(dump.changeCount, 0);
        // A different row count ends the test here, before the loop indexes dump.rows with
        // positions taken from the packet.
        QCOMPARE(dump.rows.size(), qsizetype(packet.rows.size()));
        for (size_t i = 0; i < packet.rows.size(); ++i) {
            QCOMPARE(dump.rows[qsizetype(i)].status, QStringLiteral("usUnmodified"));
            for (int c = 0; c < 8; ++c) {
                const auto &v = packet.rows[i].values[size_t(c)];
                QCOMPARE(dump.rows[qsizetype(i)].values[c], v ? peerKeeps(*v, kSizes[c]) : QStringLiteral("<null>"));
            }
        }
        // the only value the peer alters is the accented 40-character name (43 bytes)
        QCOMPARE(dump.rows[2].values[6], QStringLiteral("Distribuidora Médica Irmãos Gonçalves"));
        // This name also has 40 characters but no accents, so it takes exactly 40 bytes and
        // arrives whole.
        QCOMPARE(dump.rows[3].values[6], QStringLiteral("Distribuidora de Pecas Automotivas Ltda."));
        // The empty trade name and the NULL number of the same row must stay distinct after the
        // trip.
        QCOMPARE(dump.rows[3].values[7], QString(""));
        QCOMPARE(dump.rows[3].values[5], QStringLiteral("<null>"));
    }
}

void TestPeerInterop::peerChangeLogPacketsLoadHere_data()
{
    QTest::addColumn<QString>("file");
    for (const char *f : {"fpc_insert_delete.xml", "fpc_modify.xml", "fpc_combos.xml", "fpc_modify_then_delete.xml",
                          "fpc_insdel_then_modify.xml", "fpc_after_merge.xml"})
        QTest::newRow(f) << QString::fromLatin1(f);
}

void TestPeerInterop::peerChangeLogPacketsLoadHere()
{
    QFETCH(QString, file);
    const PeerResult r = runPeer({QStringLiteral("dump"), samplePath(file)});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const PeerDump dump = parseDump(r.out);
    auto cds = supplierSet();
    cds->setData(QVariant(sample(file)));
    // No peerView here: these packets come from the peer, and its values are expected to match
    // ours uncut.
    QCOMPARE(text(ourRows(*cds)), text(dump.rows));
    // The peer also counts the dead entry an inserted-then-deleted record leaves ("0 0 8").
    const int deadEntries = int(sample(file).count("\"0 0 8") + sample(file).count(" 0 0 8"));
    QCOMPARE(cds->ChangeCount(), dump.changeCount - deadEntries);

    // undoing the changes gives the rows the peer's cancel gives
    const PeerResult cancelled = runPeer({QStringLiteral("edit"), samplePath(file), QStringLiteral("cancel")});
    QVERIFY2(cancelled.exitCode == 0, qPrintable(cancelled.err));
    cds->CancelUpdates();
    QCOMPARE(text(ourRows(*cds)), text(parseDump(cancelled.out).rows));
}

void TestPeerInterop::ourChangeLogPacketLoadsInPeer()
{
    auto cds = supplierSet();
    cds->setData(supplierPacket());
    // Taken before any edit, as the state that cancelling has to bring back.
    const QList<PeerRow> loaded = ourRows(*cds);
    cds->Append();
    const QStringList values = {"1058", "SP", "7107", "000000000000000000400", "J", "11222333000181",
                                "Auto Peças Conceição Ltda", "Conceição & \"Filhos\""};
    for (int i = 0; i < 8; ++i)
        cds->Fields()[size_t(i)]->setAsString(values[i]);
    cds->Post();
    // Deletes the supplier ending in 042. The later positions count without it, so record 3 below
    // is the one ending in 250.
    cds->setRecNo(2);
    cds->Delete();
    cds->setRecNo(1);
    cds->Edit();
    cds->FieldByName(QStringLiteral("NMFANTFORN"))->setAsString(QStringLiteral("Peças São Paulo Matriz"));
    cds->Post();
    cds->setRecNo(3);
    cds->Edit();
    cds->FieldByName(QStringLiteral("NMRAZSOCFORN"))->Clear();
    cds->Post();
    // One insert, one delete and two modified records.
    QCOMPARE(cds->ChangeCount(), 4);

    // Written before MergeChangeLog below, because the peer needs the packet with its changes
    // still pending.
    const QString path = writeTemp(QStringLiteral("changelog.xml"), cds->Data().toString().toUtf8());
    const PeerResult r = runPeer({QStringLiteral("dump"), path});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const PeerDump dump = parseDump(r.out);
    QCOMPARE(dump.changeCount, 4);
    QCOMPARE(text(dump.rows), text(peerView(ourRows(*cds))));

    const PeerResult cancelled = runPeer({QStringLiteral("edit"), path, QStringLiteral("cancel")});
    QVERIFY2(cancelled.exitCode == 0, qPrintable(cancelled.err));
    QCOMPARE(text(parseDump(cancelled.out).rows), text(peerView(loaded)));

    // Starts from the same file as the cancel run, so the four changes must still be in it for the
    // merged rows to match ours.
    const PeerResult merged = runPeer({QStringLiteral("edit"), path, QStringLiteral("merge")});
    QVERIFY2(merged.exitCode == 0, qPrintable(merged.err));
    cds->MergeChangeLog();
    QCOMPARE(parseDump(merged.out).changeCount, 0);
    QCOMPARE(text(parseDump(merged.out).rows), text(peerView(ourRows(*cds))));
}

// The peer cannot read a delta as such; with a change log added (one triplet per change,
// from the row positions) it shows what the delta asks for.
void TestPeerInterop::ourDeltaLoadsInPeer()
{
    auto cds = supplierSet();
    cds->setData(supplierPacket());
    cds->Append();
    // "X" fits every column, even the one of width 1; column 3 gets a recognisable code that is
    // checked in the dump.
    for (int i = 0; i < 8; ++i)
        cds->Fields()[size_t(i)]->setAsString(i == 3 ? QStringLiteral("000000000000000000400") : QStringLiteral("X"));
    cds->Post();
    cds->setRecNo(2);
    cds->Delete();
    cds->setRecNo(1);
    cds->Edit();
    cds->FieldByName(QStringLiteral("NMFANTFORN"))->setAsString(QStringLiteral("Matriz"));
    cds->Post();

    DataPacket delta = readPacket(cds->Delta().toString());
    QVERIFY(delta.isDelta);
    // The insert and the delete take one row each, the edit takes two: the original record
    // followed by the changed one.
    QCOMPARE(delta.rows.size(), size_t(4));
    delta.isDelta = false;
    // Row positions count from 1. The inserted row 1 has no original, hence 0; row 2 is deleted;
    // row 4 is the modified form of row 3.
    delta.changeLog = {{1, 0, rsInserted}, {2, 2, rsDeleted}, {4, 3, rsModified}};
    const PeerResult r = runPeer({QStringLiteral("dump"), writeTemp(QStringLiteral("delta.xml"), writePacket(delta))});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const PeerDump dump = parseDump(r.out);
    QCOMPARE(dump.changeCount, 3);
    // Rows 1 and 4 remain visible: the deleted row 2 and the original row 3 are hidden.
    QCOMPARE(dump.rows.size(), 2);
    QCOMPARE(dump.rows[0].status, QStringLiteral("usInserted"));
    QCOMPARE(dump.rows[0].values[3], QStringLiteral("000000000000000000400"));
    QCOMPARE(dump.rows[1].status, QStringLiteral("usModified"));
    QCOMPARE(dump.rows[1].values[7], QStringLiteral("Matriz"));
    QCOMPARE(dump.rows[1].values[0], QStringLiteral("<null>")); // unchanged columns are left out
    // The old value comes from row 3, which shows that the triplet links the modified row to its
    // original.
    QVERIFY(r.out.contains(QStringLiteral("was NMFANTFORN=\"Peças São Paulo\"")));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    // Must come before execWithPeer, which runs the tests. The directory is removed when work goes
    // out of scope at the end of main.
    g_work = &work;
    TestPeerInterop test;
    return fpcpeer::execWithPeer(test, argc, argv, work.path(), &g_peer);
}

#include "tst_peer_interop.moc"
