// TClientDataSet: loading packets into declared fields, the change log, Delta,
// CancelUpdates, MergeChangeLog and the change-log packets other readers write.
#include <QFile>
#include <QtTest>
#include <memory>

#include "host/data/EDatabaseError.h"
#include "host/data/TClientDataSet.h"
#include "host/packet/PacketCodec.h"

namespace {

struct FieldDef {
    const char *name;
    int size;
};
// The order of this table is a contract: other code addresses columns by position, so index 3 is
// CDFORNECED, 5 is NRINSJURFORN, 6 is NMRAZSOCFORN and 7 is NMFANTFORN. Inserting or moving an
// entry breaks rows(), deltaRows(), appendSupplier() and the indexes written directly in the
// cases.
const FieldDef kSupplierFields[] = {{"CDPAIS", 4}, {"SGESTADO", 2}, {"CDMUNICIPIO", 4}, {"CDFORNECED", 21},
                                     {"IDTPIJURFORN", 1}, {"NRINSJURFORN", 20}, {"NMRAZSOCFORN", 40}, {"NMFANTFORN", 40}};

// The supplier list as the main screen declares it.
std::unique_ptr<TClientDataSet> supplierSet()
{
    auto cds = std::make_unique<TClientDataSet>();
    // The object name is part of the expected texts in refusedPacketKeepsContents_data(), where
    // the messages name the data set.
    cds->setObjectName(QStringLiteral("cdsFornCmpExtra"));
    for (const FieldDef &f : kSupplierFields) {
        TField *field = cds->AddField(QLatin1String(f.name), TFieldType::ftString, f.size);
        field->setProviderFlags(0);
        // Only NRINSJURFORN, NMRAZSOCFORN and NMFANTFORN end up visible; the other five are codes.
        field->setVisible(QByteArray(f.name).startsWith("NR") || QByteArray(f.name).startsWith("NM"));
    }
    // This label differs from the field name so that a case can tell whether loading a packet
    // keeps the declared properties.
    cds->FieldByName(QStringLiteral("NRINSJURFORN"))->setDisplayLabel(QStringLiteral("Inscrição"));
    return cds;
}

QByteArray sample(const QString &name)
{
    // PEER_DIR has to be a string literal macro supplied by the build, because it is joined to "/"
    // at compile time.
    QFile f(QStringLiteral(PEER_DIR "/") + name);
    // qFatal ends the whole run, so an absent sample is not mistaken for a failed comparison in
    // some later case.
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing sample %s", qPrintable(name));
    return f.readAll();
}

// Keeps NULL apart from an empty text, which toString() alone would show the same way.
QString show(const QVariant &v) { return v.isNull() ? QStringLiteral("<null>") : v.toString(); }

// Records as "CDFORNECED:NMFANTFORN", the two columns the cases change.
QStringList rows(const TDataSet &ds)
{
    // Rows are read with valueAt(), which counts from 0 and leaves the cursor where it is, while
    // setRecNo() counts from 1. The code is cut to its last three characters, so
    // 000000000000000000017 becomes "017".
    QStringList out;
    for (int r = 0; r < ds.RecordCount(); ++r)
        out << show(ds.valueAt(r, 3)).right(3) + u':' + show(ds.valueAt(r, 7));
    return out;
}

// Delta rows as "RowState CDFORNECED:NMFANTFORN" ("-" for an absent column).
QStringList deltaRows(const TClientDataSet &cds)
{
    const DataPacket d = readPacket(cds.Delta().toString());
    // A delta carries its changes as row states and must have no change log. Anything else yields
    // one odd entry, so the comparison fails with a readable text even where an empty list is
    // expected.
    if (!d.isDelta || !d.changeLog.empty())
        return {QStringLiteral("not a delta")};
    QStringList out;
    for (const PacketRow &r : d.rows) {
        // Row state 4 is an insert, 2 a delete, 1 the original of a modified row and 8 its changed
        // columns only. Since the edits here leave CDFORNECED alone, a state 8 row has no value
        // for it and prints as "8 -:Matriz & Filial".
        auto col = [&](size_t c) { return r.values[c] ? *r.values[c] : QStringLiteral("-"); };
        out << QStringLiteral("%1 %2:%3").arg(r.rowState).arg(col(3).right(3), col(7));
    }
    return out;
}

// Adds a supplier after the existing rows and posts it, which makes it record 4 when the sample's
// three rows are loaded. The cursor is left on whatever Post() gives, so callers set RecNo before
// their next change.
void appendSupplier(TClientDataSet &cds, const QString &code, const QString &trade)
{
    cds.Append();
    // One value per entry of kSupplierFields, in the same order, because they are assigned by
    // index. Only the code and the trade name vary; deltaOfChanges() also checks the fixed company
    // name.
    const QStringList values = {"1058", "SP", "7107", code, "J", "11222333000181", "Auto Peças Conceição Ltda", trade};
    for (int i = 0; i < values.size(); ++i)
        cds.Fields()[size_t(i)]->setAsString(values[i]);
    cds.Post();
}

// Takes a record number counted from 1 among the rows visible at that moment, so earlier inserts
// and deletes shift it. The value is a QVariant so that an invalid one can set the field to NULL.
void editTrade(TClientDataSet &cds, int recNo, const QVariant &trade)
{
    cds.setRecNo(recNo);
    cds.Edit();
    cds.FieldByName(QStringLiteral("NMFANTFORN"))->setValue(trade);
    cds.Post();
}

// Turns the outcome of a load into a text that can be compared. Success gives "<no error>", which
// matches no expected message, and an exception not derived from std::runtime_error passes through
// and fails the case.
QString loadError(TClientDataSet &cds, const QVariant &data)
{
    try {
        cds.setData(data);
    } catch (const std::runtime_error &e) {
        return QString::fromStdString(e.what());
    }
    return QStringLiteral("<no error>");
}

// The sample packet loaded, then an insert (250), a delete (042) and an edit of 017.
std::unique_ptr<TClientDataSet> supplierSetWithThreeChanges()
{
    // The order of the steps matters. The insert becomes record 4, then deleting record 2 moves
    // 108 to 2 and 250 to 3, and record 1 is still 017 for the edit. The log therefore holds
    // insert, delete and modification in that order.
    auto cds = supplierSet();
    cds->setData(QVariant(sample(QStringLiteral("sample_packet.xml"))));
    appendSupplier(*cds, QStringLiteral("000000000000000000250"), QStringLiteral("Nova"));
    cds->setRecNo(2);
    cds->Delete();
    editTrade(*cds, 1, QStringLiteral("editado"));
    return cds;
}

// The trade names of sample_packet.xml in file order. They contain accents, an ampersand, angle
// brackets and both kinds of quotes, so a slip in decoding or escaping shows up in the many cases
// that compare with this list.
const QStringList kLoaded = {"017:Peças São Paulo", "042:Pessoa Física & Cia <Zé>", "108:Médica \"Irmãos\" D'Ávila"};

} // namespace

// Qt Test runs the private slots in the order declared here and calls a slot ending in _data first
// to supply the rows of its namesake. Each case builds its own data set, so none depends on what
// an earlier one left behind.
class TestClientDataSet : public QObject {
    Q_OBJECT
private slots:
    void loadsPacketIntoDeclaredFields();
    void dataReplacesContentsAndChangeLog();
    void refusedPacketKeepsContents_data();
    void refusedPacketKeepsContents();
    void extraPacketFieldsAreIgnored();
    void fieldsFromPacketWhenNoneDeclared();
    void deltaOfChanges();
    void changeCombinations_data();
    void changeCombinations();
    void changeToNullInDelta();
    void cancelUpdatesRestoresLoadedRows();
    void cancelUpdatesFromAfterPost();
    void mergeChangeLog();
    void logChangesOff();
    void dataWithChangeLogRoundTrip();
    void loadsChangeLogPackets_data();
    void loadsChangeLogPackets();
    void postRefusesValueLongerThanSize();
    void openingWithoutData();
    void packedRecordsReadAndEditAsValues();
};

void TestClientDataSet::loadsPacketIntoDeclaredFields()
{
    auto cds = supplierSet();
    int afterOpen = 0;
    cds->AfterOpen = [&](TDataSet *) { ++afterOpen; };
    // Passes the packet as already decoded text; the second load below passes bytes and leaves the
    // decoding to setData().
    cds->setData(QVariant(QString::fromUtf8(sample(QStringLiteral("sample_packet.xml")))));
    QVERIFY(cds->Active());
    QCOMPARE(cds->State(), TDataSetState::dsBrowse);
    QCOMPARE(afterOpen, 1);
    QCOMPARE(cds->RecNo(), 1);
    QCOMPARE(rows(*cds), kLoaded);
    // This name is exactly 40 characters, the declared size of NMRAZSOCFORN, but 43 bytes in
    // UTF-8. Loading it shows that the limit counts characters.
    QCOMPARE(cds->valueAt(2, 6).toString(), QStringLiteral("Distribuidora Médica Irmãos Gonçalves SA"));
    QCOMPARE(cds->FieldCount(), 8);
    QCOMPARE(cds->FieldByName(QStringLiteral("NRINSJURFORN"))->DisplayLabel(), QStringLiteral("Inscrição"));
    QCOMPARE(cds->ChangeCount(), 0);

    // raw windows-1252 bytes handed over as a byte array
    cds->setData(QVariant(sample(QStringLiteral("enc_cp1252_nodecl.xml"))));
    QCOMPARE(rows(*cds), kLoaded);
}

void TestClientDataSet::dataReplacesContentsAndChangeLog()
{
    auto cds = supplierSet();
    cds->setData(QVariant(sample(QStringLiteral("sample_packet.xml"))));
    appendSupplier(*cds, QStringLiteral("000000000000000000250"), QStringLiteral("Nova"));
    cds->setRecNo(1);
    // The edit is left unposted on purpose: the next load has to drop both this open edit and the
    // logged insert, and return to browse state.
    cds->Edit();
    cds->FieldByName(QStringLiteral("NMFANTFORN"))->setAsString(QStringLiteral("pendente"));
    cds->setData(QVariant(sample(QStringLiteral("fpc_after_merge.xml"))));
    QCOMPARE(cds->State(), TDataSetState::dsBrowse);
    QCOMPARE(cds->ChangeCount(), 0);
    QCOMPARE(rows(*cds), (QStringList{"017:Peças São Paulo", "108:Médica \"Irmãos\" D'Ávila", "250:Conceição Peças"}));

    cds->setData(QVariant()); // a null packet closes
    QVERIFY(!cds->Active());
    QVERIFY(!cds->Data().isValid());
}

void TestClientDataSet::refusedPacketKeepsContents_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QString>("message");
    const QByteArray good = sample(QStringLiteral("sample_packet.xml"));
    // Renames the field only in the packet's description, so the declared NMFANTFORN finds no
    // counterpart.
    QTest::newRow("missing field") << QByteArray(good).replace("attrname=\"NMFANTFORN\"", "attrname=\"NMFANTASIA\"")
                                   << "O pacote de dados não tem o campo NMFANTFORN de cdsFornCmpExtra.";
    // The type is refused from the field description alone, even though the text 1058 would
    // convert to an integer.
    QTest::newRow("field of another type")
        << QByteArray(good).replace("attrname=\"CDPAIS\" fieldtype=\"string\"", "attrname=\"CDPAIS\" fieldtype=\"i4\"")
        << "O campo CDPAIS do pacote de dados é do tipo inteiro (i4), mas cdsFornCmpExtra o declara como texto.";
    // The packet's own width is raised to 9 so that the declared size of 2 is what refuses "SPX".
    // The longer search text includes code 042, which confines the change to the second row and
    // explains the "linha 2" in the message.
    QTest::newRow("value longer than the declared size")
        << QByteArray(good).replace("WIDTH=\"2\"", "WIDTH=\"9\"").replace("SGESTADO=\"SP\" CDMUNICIPIO=\"7107\" CDFORNECED=\"000000000000000000042\"",
                                                                          "SGESTADO=\"SPX\" CDMUNICIPIO=\"7107\" CDFORNECED=\"000000000000000000042\"")
        << "O valor do campo SGESTADO na linha 2 do pacote de dados tem 3 caracteres; o máximo é 2.";
    // The position in the message follows from cutting the sample in half, so any edit to
    // sample_packet.xml can change the 750.
    QTest::newRow("malformed") << good.left(good.size() / 2)
                               << "O pacote de dados não é um XML válido: elemento sem a marca de fim correspondente (posição 750).";
    // State 8 is valid only after a state 1 row holding the original. Here the first row is
    // already marked 8, so the load stops at row 1.
    QTest::newRow("modification without original")
        << QByteArray(good).replace("<ROW CDPAIS", "<ROW RowState=\"8\" CDPAIS")
        << "A linha modificada 1 não tem a sua linha original.";
}

void TestClientDataSet::refusedPacketKeepsContents()
{
    QFETCH(QByteArray, packet);
    QFETCH(QString, message);
    auto cds = supplierSet();
    cds->setData(QVariant(sample(QStringLiteral("sample_packet.xml"))));
    appendSupplier(*cds, QStringLiteral("000000000000000000250"), QStringLiteral("Nova"));
    // With four rows present, record 2 is neither the first nor the last, so a cursor reset by the
    // refused load would be noticed.
    cds->setRecNo(2);
    QCOMPARE(loadError(*cds, QVariant(packet)), message);
    QVERIFY(cds->Active());
    QCOMPARE(cds->RecNo(), 2);
    // A refused packet must leave no partial result: the loaded rows, the pending insert, the
    // cursor and the log stay as they were. This holds only if the packet is fully checked before
    // the old contents are replaced.
    QCOMPARE(rows(*cds), QStringList(kLoaded) << "250:Nova");
    QCOMPARE(cds->ChangeCount(), 1);
}

void TestClientDataSet::extraPacketFieldsAreIgnored()
{
    TClientDataSet aux;
    aux.setObjectName(QStringLiteral("cdsAuxFornCmpExtra"));
    aux.AddField(QStringLiteral("CDFORNECED"), TFieldType::ftString, 21)->setVisible(false);
    aux.setData(QVariant(sample(QStringLiteral("sample_packet.xml"))));
    QCOMPARE(aux.FieldCount(), 1);
    QCOMPARE(aux.RecordCount(), 3);
    // Loading leaves the cursor on the first record, which is why the field can be read without
    // moving.
    QCOMPARE(aux.FieldByName(QStringLiteral("CDFORNECED"))->AsString(), QStringLiteral("000000000000000000017"));
    // an empty answer lets the new supplier through: no rows, no error
    QByteArray empty = sample(QStringLiteral("sample_packet.xml"));
    // Cuts the sample just before its rows, keeping the field descriptions, so that the empty
    // packet still passes the check of declared fields.
    empty.truncate(empty.indexOf("<ROWDATA>"));
    aux.setData(QVariant(empty + "<ROWDATA/></DATAPACKET>"));
    QVERIFY(aux.Active());
    QVERIFY(aux.IsEmpty());
}

void TestClientDataSet::fieldsFromPacketWhenNoneDeclared()
{
    TClientDataSet cds;
    cds.setData(QVariant(sample(QStringLiteral("probes/types_probe.xml"))));
    QCOMPARE(cds.FieldCount(), 7);
    QCOMPARE(cds.FieldByName(QStringLiteral("I"))->DataType(), TFieldType::ftInteger);
    QCOMPARE(cds.FieldByName(QStringLiteral("I"))->AsInteger(), 42);
    QCOMPARE(cds.FieldByName(QStringLiteral("B"))->Value(), QVariant(true));
    QCOMPARE(cds.FieldByName(QStringLiteral("R"))->Value(), QVariant(1234.5));
    QCOMPARE(cds.FieldByName(QStringLiteral("U"))->AsString(), QStringLiteral("São José"));
    // Loads a second packet into the same set. The count of 2 rather than 9 shows that fields
    // taken from a packet are replaced by the next one, not added to.
    cds.setData(QVariant(sample(QStringLiteral("probes/dates_probe.xml"))));
    QCOMPARE(cds.FieldCount(), 2);
    QCOMPARE(cds.FieldByName(QStringLiteral("DT"))->Value().toDateTime(),
             QDateTime(QDate(2024, 3, 15), QTime(14, 30, 5)));
    // and they are written back in the classic forms
    const DataPacket back = readPacket(cds.Data().toString());
    QCOMPARE(*back.rows[0].values[0], QStringLiteral("20240315"));
    // The milliseconds follow the seconds with no separator: 14:30:05 and 000 give 14:30:05000.
    QCOMPARE(*back.rows[0].values[1], QStringLiteral("20240315T14:30:05000"));
}

void TestClientDataSet::deltaOfChanges()
{
    auto cds = supplierSet();
    cds->setData(QVariant(sample(QStringLiteral("sample_packet.xml"))));
    // With nothing changed, Delta is still a readable delta packet, only without rows.
    QCOMPARE(deltaRows(*cds), QStringList());
    appendSupplier(*cds, QStringLiteral("000000000000000000250"), QStringLiteral("Conceição Peças"));
    cds->setRecNo(2);
    cds->Delete();
    editTrade(*cds, 1, QStringLiteral("Matriz & Filial"));
    QCOMPARE(cds->ChangeCount(), 3);
    // Rows follow the order in which the changes were made, not the order of the records. The
    // modification takes two rows, which is why three changes give four.
    QCOMPARE(deltaRows(*cds), (QStringList{"4 250:Conceição Peças", "2 042:Pessoa Física & Cia <Zé>",
                                           "1 017:Peças São Paulo", "8 -:Matriz & Filial"}));
    const DataPacket d = readPacket(cds->Delta().toString());
    QCOMPARE(*d.rows[0].values[6], QStringLiteral("Auto Peças Conceição Ltda")); // inserts carry every column
    QCOMPARE(*d.rows[1].values[5], QStringLiteral("12345678909"));             // deletes their originals
    QCOMPARE(d.fields.size(), size_t(8));
    QVERIFY(!d.fields[0].providerFlags); // client-side provider flags are not sent
    QCOMPARE(d.fields[0].required, true); // the field descriptions come from the loaded packet
}

void TestClientDataSet::changeCombinations_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("changeCount");
    QTest::addColumn<QStringList>("delta");
    // The new row is record 4 after the three loaded ones. Deleting it removes its log entry too,
    // since nothing outside this set ever knew the row.
    QTest::newRow("insert then delete leaves nothing") << "insert delete4" << 0 << QStringList();
    QTest::newRow("insert then modify is one insert") << "insert modify4" << 1 << QStringList{"4 250:editado"};
    // The delete carries the loaded trade name and not "editado", because the row has to be found
    // by the values it was loaded with.
    QTest::newRow("modify then delete sends the original") << "modify1 delete1" << 1 << QStringList{"2 017:Peças São Paulo"};
    QTest::newRow("modify twice is one modification") << "modify1 modify1" << 1
                                                      << QStringList{"1 017:Peças São Paulo", "8 -:editado"};
    // A modification is judged against the loaded values: once they are equal again the entry
    // leaves the log, so the count returns to 0.
    QTest::newRow("edit back to the loaded value") << "modify1 restore1" << 0 << QStringList();
    QTest::newRow("edit without change") << "touch1" << 0 << QStringList();
}

void TestClientDataSet::changeCombinations()
{
    QFETCH(QString, steps);
    QFETCH(int, changeCount);
    QFETCH(QStringList, delta);
    auto cds = supplierSet();
    cds->setData(QVariant(sample(QStringLiteral("sample_packet.xml"))));
    for (const QString &step : steps.split(u' ')) {
        // The last character is the record number, which limits a step to one digit. For "insert"
        // it converts to 0 and is not used.
        const int recNo = step.right(1).toInt();
        if (step == QLatin1String("insert")) {
            appendSupplier(*cds, QStringLiteral("000000000000000000250"), QStringLiteral("Nova"));
        } else if (step.startsWith(QLatin1String("delete"))) {
            cds->setRecNo(recNo);
            cds->Delete();
        } else if (step.startsWith(QLatin1String("modify"))) {
            editTrade(*cds, recNo, QStringLiteral("editado"));
        } else if (step.startsWith(QLatin1String("restore"))) {
            editTrade(*cds, recNo, QStringLiteral("Peças São Paulo"));
        } else if (step.startsWith(QLatin1String("touch"))) {
            cds->setRecNo(recNo);
            cds->Edit();
            cds->Post();
        }
    }
    QCOMPARE(cds->ChangeCount(), changeCount);
    QCOMPARE(deltaRows(*cds), delta);
}

void TestClientDataSet::changeToNullInDelta()
{
    auto cds = supplierSet();
    cds->setData(QVariant(sample(QStringLiteral("sample_packet.xml"))));
    editTrade(*cds, 1, QVariant());
    QCOMPARE(cds->UpdateStatus(), TUpdateStatus::usModified);
    // a delta has no mark for "changed to NULL": the change is sent as an empty value
    QCOMPARE(deltaRows(*cds), (QStringList{"1 017:Peças São Paulo", "8 -:"}));
    // the change-log packet keeps the NULL itself
    TClientDataSet copy;
    // The copy declares no fields, so it takes them from the packet, and it opens on record 1, the
    // row that was set to NULL.
    copy.setData(cds->Data());
    QVERIFY(copy.FieldByName(QStringLiteral("NMFANTFORN"))->IsNull());
}

void TestClientDataSet::cancelUpdatesRestoresLoadedRows()
{
    auto cds = supplierSetWithThreeChanges();
    // Record 2 is 108 by now, since 042 was deleted. The edit stays unposted to show that
    // CancelUpdates() also abandons an open edit.
    cds->setRecNo(2);
    cds->Edit();
    cds->FieldByName(QStringLiteral("NMFANTFORN"))->setAsString(QStringLiteral("pendente"));
    cds->CancelUpdates();
    QCOMPARE(cds->State(), TDataSetState::dsBrowse);
    QCOMPARE(rows(*cds), kLoaded); // deleted row back in its place, edit reverted, insert gone
    QCOMPARE(cds->ChangeCount(), 0);
    QCOMPARE(deltaRows(*cds), QStringList());
}

void TestClientDataSet::cancelUpdatesFromAfterPost()
{
    // A failed save undoes the pending changes from inside AfterPost / AfterDelete.
    auto cds = supplierSet();
    cds->setData(QVariant(sample(QStringLiteral("sample_packet.xml"))));
    int saves = 0;
    auto failSave = [&](TDataSet *) {
        // The handler acts only while something is pending. After CancelUpdates() the count is 0,
        // so a further call would neither cancel again nor raise saves, and the expected total is
        // one for the post and one for the delete.
        if (cds->ChangeCount() > 0) {
            ++saves;
            cds->CancelUpdates();
        }
    };
    cds->AfterPost = failSave;
    cds->AfterDelete = failSave;
    appendSupplier(*cds, QStringLiteral("000000000000000000250"), QStringLiteral("Nova"));
    QCOMPARE(rows(*cds), kLoaded);
    cds->setRecNo(3);
    cds->Delete();
    QCOMPARE(rows(*cds), kLoaded);
    QCOMPARE(saves, 2);
    QCOMPARE(cds->ChangeCount(), 0);
}

void TestClientDataSet::mergeChangeLog()
{
    auto cds = supplierSetWithThreeChanges();
    // Merging makes the current rows the new baseline and empties the log, so the CancelUpdates()
    // further down has nothing to undo.
    cds->MergeChangeLog();
    const QStringList merged = {"017:editado", "108:Médica \"Irmãos\" D'Ávila", "250:Nova"};
    QCOMPARE(cds->ChangeCount(), 0);
    QCOMPARE(rows(*cds), merged);
    QCOMPARE(deltaRows(*cds), QStringList());
    cds->CancelUpdates();
    QCOMPARE(rows(*cds), merged);
    // changes after a merge are relative to the merged rows
    editTrade(*cds, 3, QStringLiteral("depois"));
    // Supplier 250 was an insert before the merge. It now goes out as a modification with "Nova"
    // as its original.
    QCOMPARE(deltaRows(*cds), (QStringList{"1 250:Nova", "8 -:depois"}));
}

void TestClientDataSet::logChangesOff()
{
    auto cds = supplierSet();
    cds->setData(QVariant(sample(QStringLiteral("sample_packet.xml"))));
    // Changes made while logging is off go straight into the baseline. The later CancelUpdates()
    // therefore brings back 042 but keeps the inserted 250 and the edit of 017.
    cds->setLogChanges(false);
    appendSupplier(*cds, QStringLiteral("000000000000000000250"), QStringLiteral("Nova"));
    editTrade(*cds, 1, QStringLiteral("editado"));
    QCOMPARE(cds->ChangeCount(), 0);
    cds->setLogChanges(true);
    cds->setRecNo(2);
    cds->Delete();
    QCOMPARE(cds->ChangeCount(), 1);
    cds->CancelUpdates();
    QCOMPARE(rows(*cds), (QStringList{"017:editado", "042:Pessoa Física & Cia <Zé>", "108:Médica \"Irmãos\" D'Ávila", "250:Nova"}));
}

void TestClientDataSet::dataWithChangeLogRoundTrip()
{
    auto cds = supplierSetWithThreeChanges();
    const DataPacket withLog = readPacket(cds->Data().toString());
    // Each entry is row, original row and state, counting packet rows from 1. The original 017 is
    // row 1 and its new version row 2, which moves the deleted 042 to 3, 108 to 4 and the inserted
    // 250 to 5. An insert has no original, hence 0.
    QCOMPARE(withLog.changeLog, (std::vector<ChangeLogEntry>{{5, 0, 4}, {3, 3, 2}, {2, 1, 8}}));

    auto copy = supplierSet();
    copy->setData(cds->Data());
    QCOMPARE(rows(*copy), rows(*cds));
    QCOMPARE(copy->ChangeCount(), 3);
    QCOMPARE(copy->Delta(), cds->Delta());
    copy->CancelUpdates();
    QCOMPARE(rows(*copy), kLoaded);
}

void TestClientDataSet::loadsChangeLogPackets_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("visible");
    QTest::addColumn<QStringList>("delta");
    const QString mod108 = "108:Médica \"Irmãos\" D'Ávila";
    QTest::newRow("fpc_insert_delete") << "fpc_insert_delete.xml"
                                       << QStringList{"017:Peças São Paulo", mod108, "250:Conceição Peças"}
                                       << QStringList{"4 250:Conceição Peças", "2 042:Pessoa Física & Cia <Zé>"};
    QTest::newRow("fpc_modify") << "fpc_modify.xml"
                                << QStringList{"017:Peças São Paulo Matriz", "042:Pessoa Física & Cia <Zé>", mod108}
                                << QStringList{"1 017:Peças São Paulo", "8 -:Peças São Paulo Matriz"};
    // The trade name of 108 reads as NULL in the loaded rows but is empty in the delta, as in
    // changeToNullInDelta().
    QTest::newRow("fpc_combos") << "fpc_combos.xml"
                                << QStringList{"042:Pessoa Física & Cia <Zé>", "108:<null>", "250:Conceição Peças II"}
                                << QStringList{"4 250:Conceição Peças II", "2 017:Peças São Paulo", "1 108:Médica \"Irmãos\" D'Ávila", "8 -:"};
    QTest::newRow("fpc_insdel_then_modify") << "fpc_insdel_then_modify.xml"
                                            << QStringList{"017:Matriz", "042:Pessoa Física & Cia <Zé>", mod108}
                                            << QStringList{"1 017:Peças São Paulo", "8 -:Matriz"};
    QTest::newRow("fpc_modify_then_delete") << "fpc_modify_then_delete.xml"
                                            << QStringList{"042:Pessoa Física & Cia <Zé>", mod108}
                                            << QStringList{"2 017:Peças São Paulo"};
    // A delta has no change log, so the log has to be rebuilt from the row states. Only rows still
    // in existence are visible: 042 is deleted and the two rows of 017 count as one record.
    QTest::newRow("classic delta as data") << "classic_delta.xml"
                                           << QStringList{"250:Conceição Peças", "017:Peças São Paulo Matriz"}
                                           << QStringList{"4 250:Conceição Peças", "2 042:Pessoa Física & Cia <Zé>",
                                                          "1 017:Peças São Paulo", "8 -:Peças São Paulo Matriz"};
}

void TestClientDataSet::loadsChangeLogPackets()
{
    QFETCH(QString, file);
    QFETCH(QStringList, visible);
    QFETCH(QStringList, delta);
    auto cds = supplierSet();
    cds->setData(QVariant(sample(file)));
    QCOMPARE(rows(*cds), visible);
    // A modification fills two delta rows but is one change, so the state 1 rows are subtracted.
    // For fpc_combos.xml that is 4 - 1 = 3.
    QCOMPARE(cds->ChangeCount(), delta.size() - delta.filter(QRegularExpression("^1 ")).size());
    QCOMPARE(deltaRows(*cds), delta);
    cds->CancelUpdates();
    // Cancelling gives back the three supplier rows, except for the delta, which holds only the
    // rows it changed: 042 and 017 return and the inserted 250 goes, leaving 2.
    QCOMPARE(rows(*cds).size(), file.startsWith(QLatin1String("classic")) ? 2 : 3);
}

void TestClientDataSet::postRefusesValueLongerThanSize()
{
    auto cds = supplierSet();
    cds->setData(QVariant(sample(QStringLiteral("sample_packet.xml"))));
    cds->Append();
    // One character more than the 40 allowed. The assignment itself is accepted; the size is
    // checked by Post().
    cds->FieldByName(QStringLiteral("NMRAZSOCFORN"))->setAsString(QStringLiteral("Distribuidora Médica Irmãos Gonçalves SA!"));
    try {
        cds->Post();
        QFAIL("a value longer than the field size was posted");
    } catch (const EDatabaseError &e) {
        QCOMPARE(e.message(), QStringLiteral("O valor do campo NMRAZSOCFORN tem 41 caracteres; o máximo é 40."));
    }
    // A refused post leaves the record in insert state with nothing logged, so the user can
    // correct the value or cancel.
    QCOMPARE(cds->State(), TDataSetState::dsInsert);
    QCOMPARE(cds->ChangeCount(), 0);
    cds->Cancel();
    QCOMPARE(rows(*cds), kLoaded);
}

void TestClientDataSet::openingWithoutData()
{
    auto cds = supplierSet();
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, cds->Open());
    QVERIFY(!cds->Active());
    // CreateDataSet() opens an empty set from the declared fields, where Open() needs data that
    // was already loaded.
    cds->CreateDataSet();
    QVERIFY(cds->Active());
    appendSupplier(*cds, QStringLiteral("1"), QStringLiteral("x"));
    QCOMPARE(deltaRows(*cds), QStringList{"4 1:x"});
    cds->Close();
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, cds->Open()); // closing drops the data
}

// Expands to main() with a core application and no GUI. The slot defined below still runs, because
// Qt Test goes by the class declaration.
QTEST_GUILESS_MAIN(TestClientDataSet)
// Records loaded from a packet of texts are kept packed: read through any path they give the
// packet's values (NULL apart from ""), and editing, cancelling and writing them back behave as
// with values kept one by one.
void TestClientDataSet::packedRecordsReadAndEditAsValues()
{
    DataPacket packet;
    for (const FieldDef &f : kSupplierFields)
        packet.fields.push_back({QLatin1String(f.name), {}, PacketFieldType::String, f.size});
    // std::nullopt stands for NULL and "" for an empty text, and both occur in the same columns.
    // The 40 letters fill NMRAZSOCFORN exactly while taking 80 bytes in UTF-8, and the emoji needs
    // two UTF-16 units, so an offset counted in the wrong unit would give a wrong text.
    const std::vector<std::vector<std::optional<QString>>> values = {
        {"1058", "SP", "7107", "000000000000000000017", "J", "11222333000181", "Peças & <Cia> \"São\" Paulo", std::nullopt},
        {"1058", "SP", "7107", "000000000000000000042", "F", std::nullopt, "Zé", QString("")},
        {"1058", "SP", "7107", "000000000000000000108", "J", "", QString(40, u'ç'), "😀 emoji"},
    };
    for (const auto &v : values)
        packet.rows.push_back({rsUnmodified, v, -1});
    const QByteArray bytes = writePacket(packet);

    auto fromBytes = supplierSet();
    fromBytes->setData(QVariant(bytes));
    auto fromPacket = supplierSet();
    // The same packet enters as bytes and as an already parsed DataPacket, and both sets must then
    // pass identical checks.
    fromPacket->setData(readPacket(bytes));
    for (TClientDataSet *cds : {fromBytes.get(), fromPacket.get()}) {
        QCOMPARE(cds->RecordCount(), 3);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 8; ++c) {
                const QVariant v = cds->valueAt(r, c);
                const std::optional<QString> &expected = values[size_t(r)][size_t(c)];
                QCOMPARE(v.isValid(), expected.has_value());
                if (expected) {
                    QCOMPARE(v.typeId(), QMetaType::QString);
                    QCOMPARE(v.toString(), *expected);
                    // Qt distinguishes a null QString from an empty one and compares them as
                    // equal, so the comparison above would not notice an empty value that came
                    // back null.
                    QVERIFY(!v.toString().isNull());
                }
            }
        QVERIFY(cds->Locate(QStringLiteral("NMRAZSOCFORN"), QStringLiteral("Zé")));
        QCOMPARE(cds->RecNo(), 2);

        // A text taken out and changed leaves the record alone.
        QString taken = cds->valueAt(0, 6).toString();
        // Writing to the string must detach it from the record's storage; the next line reads the
        // record again to prove it.
        taken[0] = u'X';
        QCOMPARE(cds->valueAt(0, 6).toString(), *values[0][6]);

        cds->setRecNo(1);
        cds->Edit();
        cds->FieldByName(QStringLiteral("NMFANTFORN"))->setAsString(QStringLiteral("novo"));
        // valueAt() shows the edit in progress for the current row before Post(), while the
        // untouched columns keep their packed values.
        QCOMPARE(cds->valueAt(0, 7).toString(), QStringLiteral("novo"));
        QCOMPARE(cds->valueAt(0, 6).toString(), *values[0][6]);
        QVERIFY(!cds->valueAt(0, 5).isNull() && !cds->valueAt(1, 5).isValid());
        cds->Cancel();
        // Cancelling has to bring back NULL, not an empty text, since this field was NULL in the
        // packet.
        QVERIFY(!cds->valueAt(0, 7).isValid());
        QCOMPARE(readPacket(cds->Data().toString()).rows.size(), size_t(3));
        for (size_t r = 0; r < 3; ++r)
            QCOMPARE(readPacket(cds->Data().toString()).rows[r].values, values[r]);

        editTrade(*cds, 3, QStringLiteral("trocado"));
        QCOMPARE(deltaRows(*cds), QStringList({"1 108:😀 emoji", "8 -:trocado"}));
        cds->CancelUpdates();
        QCOMPARE(cds->valueAt(2, 7).toString(), *values[2][7]);
        QCOMPARE(cds->ChangeCount(), 0);
    }
}

#include "tst_clientdataset.moc"
