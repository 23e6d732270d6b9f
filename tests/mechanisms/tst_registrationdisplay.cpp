// The registration display: type captions by the two rules, the number laid out by its own row's
// type, and the raw number for editing only where the display asks for it.
#include <QtTest>

#include "host/core/TMessages.h"
#include "host/data/TMemoryDataSet.h"
#include "shared/TRegistrationDisplay.h"

namespace {

// Each entry is a "key|caption" line. The two lists carry the same four captions, but no key
// occurs in both, so a display only finds its captions when the key set it is given belongs to its
// own table.
const QStringList kPesqTexts = {"CGC_Pesq|Jurídica", "CPF_Pesq|Física", "OUTROS_Pesq|Outros", "JUR_Pesq|Insc. Jurídica"};
const QStringList kExportTexts = {"FISICA|Física", "JURIDICA|Jurídica", "OUTROS|Outros", "INSC_JURIDICA|Insc. Jurídica"};

// A two-column supplier table that is open as soon as it is built. Both text helpers take a row
// index, so a test can ask about one row while another is the current record.
struct Suppliers {
    TMemoryDataSet ds;
    Suppliers(std::initializer_list<TDataSet::Record> rows)
    {
        ds.AddField("IDTPIJURFORN", TFieldType::ftString, 1);
        ds.AddField("NRINSJURFORN", TFieldType::ftString, 20);
        ds.SetRecords(std::vector<TDataSet::Record>(rows));
        ds.Open();
    }
    QString typeText(int row) { return ds.displayTextAt(row, ds.FieldByName("IDTPIJURFORN")); }
    QString numberText(int row, bool display = true)
    {
        return ds.displayTextAt(row, ds.FieldByName("NRINSJURFORN"), display);
    }
};

} // namespace

class TestRegistrationDisplay : public QObject {
    Q_OBJECT

private slots:
    void typeCaptions_data();
    void typeCaptions();
    void numberFollowsItsOwnRowsType();
    void rawNumberForEditingOnlyInTheGrid();
};

// Each row gives the stored type and the caption expected under either rule. Blank, lower-case and
// unknown values expect an empty caption and not the stored letter, so "j" is not taken for "J".
void TestRegistrationDisplay::typeCaptions_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("firstLetter");
    QTest::addColumn<QString>("wholeValue");
    QTest::newRow("F") << "F" << "Física" << "Física";
    QTest::newRow("J") << "J" << "Jurídica" << "Jurídica";
    QTest::newRow("O") << "O" << "Outros" << "Outros";
    QTest::newRow("I") << "I" << "Insc. Jurídica" << "Insc. Jurídica";
    QTest::newRow("empty") << "" << "" << "";
    QTest::newRow("blank") << " " << "" << "";
    QTest::newRow("lower case") << "j" << "" << "";
    QTest::newRow("unknown letter") << "X" << "" << "";
    // Only the first-letter rule looks past the first character.
    QTest::newRow("longer value") << "JX" << "Jurídica" << "";
}

void TestRegistrationDisplay::typeCaptions()
{
    QFETCH(QString, type);
    QFETCH(QString, firstLetter);
    QFETCH(QString, wholeValue);
    TMessages pesq, exportTexts;
    pesq.setMessages(kPesqTexts);
    exportTexts.setMessages(kExportTexts);
    TRegistrationDisplay automatic({&pesq, TRegistrationCaptionKeys::Pesq(), TTypeCaptionRule::FirstLetter});
    TRegistrationDisplay exportDisplay({&exportTexts, TRegistrationCaptionKeys::Export(), TTypeCaptionRule::WholeValue});

    // Each display is attached to a data set of its own, so a caption read here cannot come from
    // the other display's handler.
    Suppliers a({{type, "12345678909"}});
    automatic.Attach(&a.ds);
    QCOMPARE(a.typeText(0), firstLetter);
    Suppliers e({{type, "12345678909"}});
    exportDisplay.Attach(&e.ds);
    QCOMPARE(e.typeText(0), wholeValue);
    // Stored values never change.
    a.ds.First();
    QCOMPARE(a.ds.FieldByName("IDTPIJURFORN")->AsString(), type);
}

// The layout depends on the type in the same row: "F" groups eleven characters as 3.3.3-2, "J"
// groups fourteen as 2.3.3/4-2 and keeps letters where they stand, while "O" and an empty type
// leave the number as stored.
void TestRegistrationDisplay::numberFollowsItsOwnRowsType()
{
    TMessages pesq;
    pesq.setMessages(kPesqTexts);
    TRegistrationDisplay display({&pesq});
    Suppliers s({{"F", "12345678909"}, {"J", "11222333000181"}, {"O", "12345678909"}, {"J", "12ABC34501DE35"},
                 {"", "777"}});
    display.Attach(&s.ds);
    s.ds.Last(); // the handler must read each painted row's type, not the current one
    QCOMPARE(s.numberText(0), QString("123.456.789-09"));
    QCOMPARE(s.numberText(1), QString("11.222.333/0001-81"));
    QCOMPARE(s.numberText(2), QString("12345678909"));
    QCOMPARE(s.numberText(3), QString("12.ABC.345/01DE-35"));
    QCOMPARE(s.numberText(4), QString("777"));
    // Lookups show the masked number also when asked for the editing text.
    QCOMPARE(s.numberText(0, false), QString("123.456.789-09"));
    // AsString reads the current record, which Last() left on the "777" row, so the move back to
    // the first row is needed before its stored number is compared.
    s.ds.First();
    QCOMPARE(s.ds.FieldByName("NRINSJURFORN")->AsString(), QString("12345678909"));
}

void TestRegistrationDisplay::rawNumberForEditingOnlyInTheGrid()
{
    TMessages pesq;
    TRegistrationDisplaySettings settings;
    settings.messages = &pesq;
    settings.numberMode = TNumberTextMode::RawWhenEditing;
    TRegistrationDisplay grid(settings);
    Suppliers s({{"F", "12345678909"}});
    // With false as second argument the type column gets no handler, which the next check
    // confirms; the message table can therefore stay empty in this test.
    grid.Attach(&s.ds, false);
    QVERIFY(!s.ds.FieldByName("IDTPIJURFORN")->OnGetText);
    s.ds.First();
    QCOMPARE(s.ds.FieldByName("NRINSJURFORN")->DisplayText(), QString("123.456.789-09"));
    QCOMPARE(s.ds.FieldByName("NRINSJURFORN")->Text(), QString("12345678909"));
}

QTEST_MAIN(TestRegistrationDisplay)
#include "tst_registrationdisplay.moc"
