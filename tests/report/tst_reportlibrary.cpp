// The report library without a database: the definition loader against broken files, the page
// layout (page header, groups, continued headers, totals), CSV quoting, atomic saving and the
// preview's on-demand pages.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>

#include "PdfText.h"

#include "host/data/TMemoryDataSet.h"
#include "host/report/ReportDefinition.h"
#include "host/report/ReportError.h"
#include "host/report/ReportOutput.h"
#include "host/report/ReportPages.h"
#include "host/report/TReportPreview.h"

namespace {

// Reads the shipped definition from the source tree, so these tests follow the file as it stands.
// A missing file ends the run, since a function returning bytes cannot use the check macros.
QByteArray cmp081()
{
    QFile file(qEnvironmentVariable("ERP_SOURCE_DIR") + "/reports/CMP081.json");
    if (!file.open(QIODevice::ReadOnly))
        qFatal("CMP081.json not found");
    return file.readAll();
}

// CMP081 with one change made to its JSON.
QByteArray changed(const std::function<void(QJsonObject &)> &change)
{
    // Parsed anew on each call, so one data row's change never reaches another.
    QJsonObject root = QJsonDocument::fromJson(cmp081()).object();
    change(root);
    return QJsonDocument(root).toJson();
}

// The order here is the order of the values in each record built by rowsOf and firstRecords; a
// field added or moved must change in all three places.
const QStringList kFields{"CDPAIS", "SGESTADO", "NMESTADO", "CDMUNICIPIO", "NMMUNICIPIO", "CDFORNECED",
                          "NRINSJURFORN", "IDTPIJURFORN", "NMRAZSOCFORN", "NMFANTFORN"};

// rows of (state, municipality code, municipality name, supplier code, number, type, company name).
std::unique_ptr<TMemoryDataSet> rowsOf(const QList<QStringList> &rows)
{
    // Fields are added before the records, and the set is opened once it is filled.
    auto set = std::make_unique<TMemoryDataSet>();
    for (const QString &f : kFields)
        set->AddField(f);
    std::vector<TDataSet::Record> records;
    // Seven given texts become ten values: the country is always 1058, the state name is derived
    // from the state code and the fantasy name from the supplier code, so supplier "3" reads
    // "Fantasia 3".
    for (const QStringList &r : rows)
        records.push_back({"1058", r[0], "Estado " + r[0], r[1], r[2], r[3], r[4], r[5], r[6], "Fantasia " + r[3]});
    set->SetRecords(records);
    set->Open();
    return set;
}

// Parses the definition again on each call, so each report gets a fresh one.
TReportDefinition definition()
{
    return ParseReportDefinition(cmp081(), "CMP081.json", "CMP081");
}

// Rows of groups of uneven sizes (1 to 37 rows per municipality, two states), so parts of
// any size end inside groups, on group breaks and on page breaks.
QList<QStringList> unevenRows()
{
    QList<QStringList> rows;
    int municipality = 0;
    for (int i = 0; rows.size() < 700; ++i) {
        // Since 17 and 37 share no factor, 37 turns give each size from 1 to 37 once, starting 1,
        // 18, 35, 15. The limit is tested only between groups, so the last one is completed and
        // the result is 703 rows in 37 municipalities.
        const int size = 1 + (i * 17) % 37;
        // The state changes at row 350 whatever the municipality. That falls inside municipality
        // 17, rows 331 to 361, so one municipality code appears under both states.
        for (int r = 0; r < size; ++r)
            rows << QStringList{rows.size() < 350 ? "RJ" : "SP", QString("%1").arg(municipality, 4, 10, QChar('0')),
                                QString("Município %1").arg(municipality), QString::number(rows.size()), "1", "O", "N"};
        ++municipality;
    }
    return rows;
}

// The pages saved as PDF, read back as text; nullopt without pdftotext.
std::optional<QString> savedPdfText(const TReportPages &pages)
{
    // The folder and the PDF are gone when this returns; only the text read from it remains.
    QTemporaryDir dir;
    const QString path = dir.filePath("r.pdf");
    SaveReportPdf(pages, path);
    return pdfText(path);
}

// The first count rows in the record form rowsOf uses, for tests that let a set grow. A count
// beyond the end gives all the rows, because mid stops at the last one.
std::vector<TDataSet::Record> firstRecords(const QList<QStringList> &rows, qsizetype count)
{
    std::vector<TDataSet::Record> records;
    for (const QStringList &r : rows.mid(0, count))
        records.push_back({"1058", r[0], "Estado " + r[0], r[1], r[2], r[3], r[4], r[5], r[6], "Fantasia " + r[3]});
    return records;
}

} // namespace

// Each test builds its own data set in memory and lays it out with TReportPages, so no test
// depends on another. PageLines gives the page content as text, which allows most of the layout to
// be checked without drawing; the PDF tests read the drawn result back through pdftotext.
class TestReportLibrary : public QObject {
    Q_OBJECT
private slots:
    void loaderRefusesBrokenFiles_data();
    void loaderRefusesBrokenFiles();
    void shippedDefinitionRoundTrips();
    void pagesCarryHeaderGroupsAndTotals();
    void emptyReportIsOnePageWithZeroTotal();
    void csvShowsRowsAsTheReportDoes();
    void pdfTextIsTheReportsText();
    void unwritableTargetLeavesNoFile();
    void previewDrawsOnlyThePagesShown();
    void pagesLaidOutInPartsEqualOneGo();
    void previewReadsTheRestWhileShown();
    void longTextsAreCutWithEllipsis();
};

// Each row pairs a definition with one fault and the start of the text that must name it,
// including the path of the field within the JSON.
void TestReportLibrary::loaderRefusesBrokenFiles_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("fault");
    QTest::newRow("not JSON") << QByteArray("{\"format\": ") << "o conteúdo não é JSON válido";
    QTest::newRow("array") << QByteArray("[]") << "o conteúdo deveria ser um objeto JSON";
    QTest::newRow("other format") << changed([](QJsonObject &o) { o["format"] = "x"; })
                                  << "\"format\": deveria ser \"erp-report\"";
    QTest::newRow("newer version") << changed([](QJsonObject &o) { o["version"] = 2; })
                                   << "\"version\": a versão 2 não é lida por este programa (lê até a 1)";
    QTest::newRow("other code") << changed([](QJsonObject &o) { o["code"] = "CMP099"; })
                                << "\"code\": o arquivo é do relatório 'CMP099'";
    QTest::newRow("no title") << changed([](QJsonObject &o) { o.remove("title"); })
                              << "\"title\": campo obrigatório ausente";
    // A text of blanks only counts as empty. As in the rows below, the JSON objects taken out are
    // copies, so each changed level has to be put back into the one above it.
    QTest::newRow("empty query") << changed([](QJsonObject &o) {
        QJsonObject q = o["query"].toObject();
        q["sql"] = QJsonArray{" "};
        o["query"] = q;
    }) << "\"query.sql\": não pode ser vazio";
    // The real "columns" is still there, so the misspelt key is the only fault.
    QTest::newRow("unknown key") << changed([](QJsonObject &o) { o["colums"] = QJsonArray{}; })
                                 << "\"colums\": campo desconhecido";
    QTest::newRow("no columns") << changed([](QJsonObject &o) { o["columns"] = QJsonArray{}; })
                                << "\"columns\": deveria ter ao menos uma coluna";
    // The number is given as a string: the loader must refuse it and not convert it.
    QTest::newRow("width text") << changed([](QJsonObject &o) {
        QJsonArray c = o["columns"].toArray();
        QJsonObject first = c[0].toObject();
        first["width"] = "38";
        c[0] = first;
        o["columns"] = c;
    }) << "\"columns[0].width\": deveria ser um número";
    QTest::newRow("unknown rule") << changed([](QJsonObject &o) {
        QJsonArray c = o["columns"].toArray();
        QJsonObject second = c[1].toObject();
        second["display"] = QJsonObject{{"rule", "mask"}};
        c[1] = second;
        o["columns"] = c;
    }) << "\"columns[1].display.rule\": regra \"mask\" desconhecida (plain, registration-number ou map)";
    QTest::newRow("field name") << changed([](QJsonObject &o) {
        QJsonArray c = o["columns"].toArray();
        QJsonObject third = c[2].toObject();
        third["field"] = "NM RAZ";
        c[2] = third;
        o["columns"] = c;
    }) << "\"columns[2].field\": \"NM RAZ\" não é um nome de campo";
    // Parameter names are compared without regard to case. The fault points to the second entry,
    // at position 1.
    QTest::newRow("parameter twice") << changed([](QJsonObject &o) {
        o["parameters"] = QJsonArray{"L_SGESTADO", "l_sgestado"};
    }) << "\"parameters[1]\": o parâmetro L_SGESTADO está declarado duas vezes";
    QTest::newRow("group without fields") << changed([](QJsonObject &o) {
        QJsonArray g = o["groups"].toArray();
        QJsonObject first = g[0].toObject();
        first["fields"] = QJsonArray{};
        g[0] = first;
        o["groups"] = g;
    }) << "\"groups[0].fields\": deveria ter ao menos um campo";
    QTest::newRow("paper") << changed([](QJsonObject &o) {
        o["page"] = QJsonObject{{"paper", "A5"}};
    }) << "\"page.paper\": papel \"A5\" desconhecido (A4, A3, Letter, Legal)";
    // One below the lower limit of the range from 0 to 100.
    QTest::newRow("margin") << changed([](QJsonObject &o) {
        o["page"] = QJsonObject{{"margins", QJsonObject{{"left", -1}}}};
    }) << "\"page.margins.left\": deveria estar entre 0 e 100";
}

// Writes the faulty bytes where the loader expects the file and checks that the message gives the
// report code, the path and the fault.
void TestReportLibrary::loaderRefusesBrokenFiles()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, fault);
    QTemporaryDir dir;
    const QString path = ReportDefinitionPath(dir.path(), "CMP081");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(json);
    // Closed before loading, so that the bytes are on disk when the loader opens the file.
    file.close();
    try {
        LoadReportDefinition(path, "CMP081");
        // Reached only when the loader accepts the file.
        QFAIL("loaded");
    } catch (const EReportError &e) {
        // Both values go into one arg call, so a percent sign in the path is not taken for the
        // second placeholder.
        const QString expected =
            QString("A definição do relatório de código 'CMP081' (arquivo '%1') é inválida: %2").arg(path, fault);
        // Compares the start only, which leaves room for detail after the fault, such as where the
        // JSON broke off.
        QVERIFY2(e.Message().startsWith(expected), qPrintable(e.Message()));
    }
}

// Saves the shipped definition, loads it again and compares the two in their JSON form, which
// covers nested columns and groups without comparing them field by field.
void TestReportLibrary::shippedDefinitionRoundTrips()
{
    const TReportDefinition d = definition();
    QCOMPARE(d.parameters, (QStringList{"L_CDFORNECED", "L_SGESTADO", "L_CDMUNICIPIO"}));
    QVERIFY(!d.sqlOracle.isEmpty() && !d.sqlMssql.isEmpty() && !d.sqlIb.isEmpty());
    QTemporaryDir dir;
    const QString path = ReportDefinitionPath(dir.path(), "CMP081");
    SaveReportDefinition(d, path);
    const TReportDefinition again = LoadReportDefinition(path, "CMP081");
    QCOMPARE(ReportDefinitionToJson(again), ReportDefinitionToJson(d));
}

// Uses a group that runs over a page break followed by a group of one row, so headers, continued
// headers and totals all occur in one report.
void TestReportLibrary::pagesCarryHeaderGroupsAndTotals()
{
    // Two states; SP has one municipality with 120 suppliers (runs over pages), RJ one with 1.
    QList<QStringList> rows;
    for (int i = 0; i < 120; ++i)
        rows << QStringList{"SP", "0001", "São Paulo", QString::number(i), "12345678909", "F", QString("Forn %1").arg(i)};
    // RJ comes after SP although it sorts before it: the pages keep the order of the rows given.
    rows << QStringList{"RJ", "0002", "Niterói", "900", "11222333000181", "J", "Último"};
    auto set = rowsOf(rows);
    // A fixed moment makes the issue line predictable: 5 March 2026 at 14:07 prints as 05/03/2026
    // 14:07.
    TReportPages pages(definition(), *set, QDateTime(QDate(2026, 3, 5), QTime(14, 7)));
    QVERIFY(pages.PageCount() >= 2);
    const int last = pages.PageCount() - 1;
    // These three lines open every page, with the page number counted from 1 and the total already
    // known on the first page.
    for (int p = 0; p <= last; ++p) {
        const QStringList lines = pages.PageLines(p);
        QCOMPARE(lines[0], QString("Fornecedores para Compras Extras  Página %1 de %2").arg(p + 1).arg(pages.PageCount()));
        QCOMPARE(lines[1], QString("Emitido em 05/03/2026 14:07  CMP081"));
        QCOMPARE(lines[2], QString("Inscrição  Tipo  Razão Social  Nome Fantasia"));
    }
    // Below the page header come the outer group, the inner group and then the first row. The 11
    // digits of type F appear as 123.456.789-09.
    const QStringList first = pages.PageLines(0);
    QCOMPARE(first[3], QString("Estado: SP - Estado SP (país 1058)"));
    QCOMPARE(first[4], QString("Município: São Paulo (código 0001)"));
    QCOMPARE(first[5], QString("123.456.789-09  Física  Forn 0  Fantasia 0"));
    // The SP group is still open at the break, so both of its headers are repeated with the mark
    // for a continuation.
    const QStringList second = pages.PageLines(1);
    QCOMPARE(second[3], QString("Estado: SP - Estado SP (país 1058) (continuação)"));
    QCOMPARE(second[4], QString("Município: São Paulo (código 0001) (continuação)"));
    QStringList all;
    for (int p = 0; p <= last; ++p)
        all << pages.PageLines(p);
    // Totals close from the inside out: the municipality, then the state, and only then does the
    // next state begin.
    QVERIFY(all.indexOf("Fornecedores no município: 120") < all.indexOf("Fornecedores no estado SP: 120"));
    QVERIFY(all.indexOf("Fornecedores no estado SP: 120") < all.indexOf("Estado: RJ - Estado RJ (país 1058)"));
    const QStringList end = pages.PageLines(last);
    QVERIFY(all.contains("11.222.333/0001-81  Jurídica  Último  Fantasia 900"));
    QVERIFY(end.contains("Fornecedores no estado RJ: 1"));
    QCOMPARE(end.last(), QString("Total geral de fornecedores: 121"));
    // Every row is on exactly one page, in order.
    QStringList details;
    // The blank after "Fantasia" picks out the detail lines, because the column heading "Nome
    // Fantasia" ends with the word.
    for (int p = 0; p <= last; ++p)
        for (const QString &line : pages.PageLines(p))
            if (line.contains("Fantasia "))
                details << line;
    QCOMPARE(details.size(), 121);
}

void TestReportLibrary::emptyReportIsOnePageWithZeroTotal()
{
    auto set = rowsOf({});
    TReportPages pages(definition(), *set, QDateTime::currentDateTime());
    // A report without rows still has a page to show, print and save, and its grand total is 0.
    QCOMPARE(pages.PageCount(), 1);
    QCOMPARE(pages.PageLines(0).last(), QString("Total geral de fornecedores: 0"));
}

// One row with the awkward cases: a number that does not fit a mask, a type shown by its caption,
// and a name holding both quotes and the separator.
void TestReportLibrary::csvShowsRowsAsTheReportDoes()
{
    auto set = rowsOf({{"SP", "0001", "São Paulo", "3", "X-77", "O", "Médica \"Irmãos\"; Cia"}});
    TReportPages pages(definition(), *set, QDateTime::currentDateTime());
    QTemporaryDir dir;
    const QString path = dir.filePath("r.csv");
    SaveReportCsv(pages, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The group fields become ordinary columns in front of the detail ones. Only the cell with
    // quotes and ';' is quoted, its inner quotes are doubled, and the last line ends in a line
    // break as well.
    QCOMPARE(QString::fromUtf8(file.readAll()),
             QString("País;Estado;Código do município;Município;Inscrição;Tipo;Razão Social;Nome Fantasia\r\n"
                     "1058;SP;0001;São Paulo;X-77;Outros;\"Médica \"\"Irmãos\"\"; Cia\";Fantasia 3\r\n"));
}

// Lays out 50 rows of RJ and 40 of SP and checks that the drawn text, accents included, can be
// read back from the PDF.
void TestReportLibrary::pdfTextIsTheReportsText()
{
    QList<QStringList> rows;
    for (int i = 0; i < 90; ++i)
        rows << QStringList{i < 50 ? "RJ" : "SP", "0001", i < 50 ? "Niterói" : "São Paulo", QString::number(i),
                            "11222333000181", "J", QString("Conceição %1").arg(i)};
    auto set = rowsOf(rows);
    TReportPages pages(definition(), *set, QDateTime::currentDateTime());
    const std::optional<QString> pdf = savedPdfText(pages);
    if (!pdf)
        QSKIP("pdftotext (poppler-utils) is not installed");
    const QString &text = *pdf;
    // The title must come up once per page, so a missing or doubled page header changes the count.
    QCOMPARE(text.count("Fornecedores para Compras Extras"), pages.PageCount());
    for (int p = 1; p <= pages.PageCount(); ++p)
        QVERIFY2(text.contains(QString("Página %1 de %2").arg(p).arg(pages.PageCount())), qPrintable(text));
    QVERIFY(text.contains("Município: Niterói (código 0001)"));
    QVERIFY(text.contains("Total geral de fornecedores: 90"));
    // One formatted number for each of the 90 rows, so no row was lost or drawn twice at a page
    // break.
    QCOMPARE(text.count("11.222.333/0001-81"), 90);
    QVERIFY(text.contains("Conceição 89"));
}

// Covers two kinds of failure: a target that cannot be opened at all, and a save that breaks off
// after it has begun.
void TestReportLibrary::unwritableTargetLeavesNoFile()
{
    auto set = rowsOf({{"SP", "0001", "São Paulo", "3", "X-77", "O", "A"}});
    TReportPages pages(definition(), *set, QDateTime::currentDateTime());
    QTemporaryDir dir;
    // The target's folder is a file: no user can write there.
    const QString notAFolder = dir.filePath("arquivo");
    QFile blocker(notAFolder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (const QString &name : {QString("r.pdf"), QString("r.csv")}) {
        const QString path = notAFolder + "/" + name;
        try {
            // The same two checks for both writers, picked by the file name.
            name.endsWith("pdf") ? SaveReportPdf(pages, path) : SaveReportCsv(pages, path);
            QFAIL("saved");
        } catch (const EReportError &e) {
            QVERIFY2(e.Message().startsWith(QString("Não foi possível gravar o arquivo '%1': ").arg(path)),
                     qPrintable(e.Message()));
        }
    }
    // Removed so that the directory listing at the end can contain nothing but the kept file.
    QFile::remove(notAFolder);
    // A failure while writing keeps the previous file whole.
    const QString path = dir.filePath("kept.csv");
    QFile previous(path);
    QVERIFY(previous.open(QIODevice::WriteOnly));
    previous.write("previous");
    previous.close();
    // The exception thrown from the progress callback interrupts the save and must reach the
    // caller. The .csv name plays no part, as the PDF writer is called directly.
    QVERIFY_THROWS_EXCEPTION(EReportError, SaveReportPdf(pages, path, [](int, int) -> bool {
        throw EReportError("interrompido");
    }));
    QVERIFY(previous.open(QIODevice::ReadOnly));
    QCOMPARE(previous.readAll(), QByteArray("previous"));
    // Hidden files are listed too, so a temporary file left by the interrupted save would show up.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.csv"});
}

// PagesRendered counts the drawing, which makes it possible to see that opening a long report does
// not draw all of it.
void TestReportLibrary::previewDrawsOnlyThePagesShown()
{
    QList<QStringList> rows;
    // 40 rows for each municipality make 125 groups.
    for (int i = 0; i < 5000; ++i)
        rows << QStringList{"SP", QString("%1").arg(i / 40, 4, 10, QChar('0')), "M", QString::number(i), "1", "O", "N"};
    auto set = rowsOf(rows);
    TReportPages pages(definition(), *set, QDateTime::currentDateTime());
    QVERIFY(pages.PageCount() > 50);
    TReportPreview preview(pages, {});
    QCOMPARE(preview.PagesRendered(), 1);
    QCOMPARE(preview.spnPagina->maximum(), pages.PageCount());
    // Jumps straight to the last page: the count goes from 1 to 2, so the pages in between were
    // not drawn.
    preview.setCurrentPage(pages.PageCount() - 1);
    QCOMPARE(preview.CurrentPage(), pages.PageCount() - 1);
    QCOMPARE(preview.PagesRendered(), 2);
    preview.setCurrentPage(0); // cached
    QCOMPARE(preview.PagesRendered(), 2);
    // A picture made at another zoom cannot be used again, so the current page is drawn once more,
    // and only that one.
    preview.setZoom(2.0);
    QCOMPARE(preview.PagesRendered(), 3);
    // Optional output for looking at the result by eye; nothing is checked here.
    if (!qEnvironmentVariableIsEmpty("ERP_GRAB_DIR")) {
        preview.resize(900, 1000);
        preview.show();
        QTest::qWait(100);
        preview.grab().save(qEnvironmentVariable("ERP_GRAB_DIR") + "/preview.png");
        SaveReportPdf(pages, qEnvironmentVariable("ERP_GRAB_DIR") + "/library.pdf");
    }
}

// Feeds the same rows in steps of several sizes and demands the pages that a layout in one go
// produces, both on the way and at the end.
void TestReportLibrary::pagesLaidOutInPartsEqualOneGo()
{
    const QList<QStringList> rows = unevenRows();
    const QDateTime at = QDateTime::currentDateTime();
    auto whole = rowsOf(rows);
    const TReportPages expected(definition(), *whole, at);
    QVERIFY(expected.PageCount() > 10);
    // Steps of 1 and 7 stop at many places inside groups, while 1000 exceeds the 703 rows and
    // brings them all in a single step.
    for (const int part : {1, 7, 50, 1000}) {
        auto set = rowsOf({});
        // The last argument leaves the report open for more rows, so the pages come from Extend
        // and Finish.
        TReportPages pages(definition(), *set, at, false);
        // The limit lets the last step go past the end. With 50 rows a step, read reaches 750 and
        // firstRecords stops at the 703 there are.
        for (qsizetype read = part; read < rows.size() + part; read += part) {
            // The set receives all rows from the beginning each time, not just the new ones, so
            // Extend has to go on from where it stopped.
            set->SetRecords(firstRecords(rows, read));
            pages.Extend();
            // Pages already final are those of the whole report, but for the page count.
            for (int p = 0; p < pages.ReadyPageCount(); ++p) {
                // While the report is open the total is unknown and the title line shows "…" for
                // it. That line is therefore checked apart and taken out before the comparison.
                QStringList lines = pages.PageLines(p);
                QVERIFY2(lines[0].endsWith(QString("Página %1 de …").arg(p + 1)), qPrintable(lines[0]));
                QStringList want = expected.PageLines(p);
                lines.removeFirst();
                want.removeFirst();
                QCOMPARE(lines, want);
            }
        }
        // Having received all rows does not complete the report; only Finish says that no more
        // will come.
        QVERIFY(!pages.Complete());
        pages.Finish();
        QVERIFY(pages.Complete());
        QCOMPARE(pages.PageCount(), expected.PageCount());
        // Now the title lines are compared too, since the total must have replaced the "…" on the
        // early pages.
        for (int p = 0; p < pages.PageCount(); ++p)
            QCOMPARE(pages.PageLines(p), expected.PageLines(p));
    }
    // No row at all: one page with the zero total, as in one go.
    auto empty = rowsOf({});
    TReportPages none(definition(), *empty, at, false);
    none.Finish();
    QCOMPARE(none.PageLines(0), TReportPages(definition(), *empty, at).PageLines(0));
}

// Opens the preview while rows are still being read and lets it finish in two ways: by going to
// the last page, or by itself as events are processed.
void TestReportLibrary::previewReadsTheRestWhileShown()
{
    const QList<QStringList> rows = unevenRows();
    const QDateTime at = QDateTime::currentDateTime();
    auto whole = rowsOf(rows);
    const TReportPages expected(definition(), *whole, at);
    for (const bool jumpToLast : {false, true}) {
        auto set = rowsOf({});
        TReportPages pages(definition(), *set, at, false);
        qsizetype read = 0;
        // Each call brings 20 more rows and returns whether there are more to come. With 703 rows
        // the 36th call reaches 720, finishes the pages and returns false.
        const TReportFeed feed = [&] {
            read += 20;
            set->SetRecords(firstRecords(rows, read));
            if (read < rows.size()) {
                pages.Extend();
                return true;
            }
            pages.Finish();
            return false;
        };
        // Reads until one page is final, so the preview has something to show when it opens. The
        // page test comes first and keeps feed from being called once that is reached.
        while (pages.ReadyPageCount() < 1 && feed()) {
        }
        TReportPreview preview(pages, {}, nullptr, feed);
        QVERIFY(preview.Reading());
        QVERIFY2(preview.lblPaginas->text().startsWith("de …"), qPrintable(preview.lblPaginas->text()));
        QCOMPARE(preview.spnPagina->maximum(), pages.ReadyPageCount());
        // Only the pages already final can be shown.
        preview.setCurrentPage(1000);
        QCOMPARE(preview.CurrentPage(), qMax(0, pages.ReadyPageCount() - 1));
        if (jumpToLast) {
            // The last page is known only after everything has been read, so the click has to read
            // the rest before it returns.
            QTest::mouseClick(preview.btnUltima, Qt::LeftButton);
            QVERIFY(!preview.Reading());
            QCOMPARE(preview.CurrentPage(), expected.PageCount() - 1);
        } else {
            // The check is repeated while events are processed, which gives the preview the chance
            // to go on reading.
            QTRY_VERIFY_WITH_TIMEOUT(!preview.Reading(), 10000);
        }
        QVERIFY(pages.Complete());
        // With the reading over, the "…" gives way to the real total and the page box accepts
        // every page.
        QCOMPARE(preview.lblPaginas->text(), QString("de %1").arg(expected.PageCount()));
        QCOMPARE(preview.spnPagina->maximum(), expected.PageCount());
        QCOMPARE(pages.PageLines(preview.CurrentPage()), expected.PageLines(preview.CurrentPage()));
    }
}

// Sets a name that fits its column beside one that does not, as the cut is made when drawing and
// can be seen only in the PDF.
void TestReportLibrary::longTextsAreCutWithEllipsis()
{
    const QString fits = "Materiais de Construção Jaú ME";
    const QString tooLong = "Companhia Brasileira de Materiais de Construção e Acabamento do Interior Paulista";
    auto set = rowsOf({{"SP", "0001", "São Paulo", "1", "1", "O", fits}, {"SP", "0001", "São Paulo", "2", "1", "O", tooLong}});
    TReportPages pages(definition(), *set, QDateTime::currentDateTime());
    const std::optional<QString> pdf = savedPdfText(pages);
    if (!pdf)
        QSKIP("pdftotext (poppler-utils) is not installed");
    const QString &text = *pdf;
    // The blank after the name shows that it ended there uncut, with the gap to the next column
    // following.
    QVERIFY2(text.contains(fits + " "), qPrintable(text));
    QVERIFY2(!text.contains(tooLong), qPrintable(text));
    // The cut name keeps its beginning and ends in the ellipsis.
    QVERIFY2(text.contains("Companhia Brasileira de") && text.contains("…"), qPrintable(text));
}

QTEST_MAIN(TestReportLibrary)
#include "tst_reportlibrary.moc"
