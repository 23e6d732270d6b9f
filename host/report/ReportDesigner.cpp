/*
 * Carries out the four report actions. Print, preview and save-as share layOut, which loads the
 * definition, opens the query and builds the pages into one LaidOut. Print and save-as ask for all
 * the rows at once, while the preview starts with a first batch and passes readMore as a feed for
 * the rest. The LaidOut is a local of the action that made it, so whatever refers to it, such as
 * the preview and its callbacks, must end first.
 */
#include "host/report/ReportDesigner.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPrinter>

#include "host/core/CheckRoutines.h"
#include "host/core/TMessages.h"
#include "host/db/HostConnection.h"
#include "host/query/TADOIBQuery.h"
#include "host/report/ReportDefinition.h"
#include "host/report/ReportError.h"
#include "host/report/ReportOutput.h"
#include "host/report/ReportPages.h"
#include "host/report/ReportQuery.h"
#include "host/report/ReportsFolder.h"
#include "host/report/TReportEditDialog.h"
#include "host/report/TReportPreview.h"
#include "host/core/ModalInteraction.h"
#include "host/ui/WaitAnimation.h"

namespace {

// The definition's rows and pages, read under the wait animation.
struct LaidOut {
    // Members are destroyed in reverse order, so the pages go before the rows and the definition
    // they were built from.
    TReportDefinition definition;
    std::unique_ptr<TADOIBQuery> rows;
    std::unique_ptr<TReportPages> pages;
};

// Ends the wait animation on scope exit, also when reading, printing or saving throws.
struct WaitGuard {
    WaitGuard(QWidget *parent, const QString &text) { ActiveShowAvi(parent, saPesquisando, text); }
    ~WaitGuard() { DeactiveShowAvi(); }
};

QString folderOf(const TReportRun &run)
{
    return run.folder.isEmpty() ? ReportsFolder() : run.folder;
}

QString connectionOf(const TReportRun &run)
{
    return run.connectionName.isEmpty() ? QString::fromLatin1(kHostConnectionName) : run.connectionName;
}

TReportDefinition loadDefinition(const TReportRun &run)
{
    const QString folder = folderOf(run);
    const QString path = ReportDefinitionPath(folder, run.reportCode);
    if (!QFileInfo::exists(path)) {
        QString text = ReportText(run, QStringLiteral("Arq_Rel_Err"),
                                  QStringLiteral("O arquivo contendo a definição do relatório de código '%s' não foi "
                                                 "encontrado no diretório '%s'."));
        // The table's text carries two %s: the report code, then the folder.
        for (const QString &value : {run.reportCode, QDir::toNativeSeparators(folder)}) {
            // Each pass replaces the first %s still left, so the order of the list decides which
            // value goes where. A text with fewer markers simply omits the remaining values.
            const qsizetype at = text.indexOf(QLatin1String("%s"));
            if (at >= 0)
                text.replace(at, 2, value);
        }
        MensErro(text, true);
    }
    return LoadReportDefinition(path, run.reportCode);
}

// The preview reads this many rows before showing, then the rest in parts of kPartRows.
constexpr int kFirstRows = 1000;
constexpr int kPartRows = 500;

// firstRows > 0: only those rows are read and laid out; readMore goes on.
LaidOut layOut(const TReportRun &run, int firstRows = 0)
{
    LaidOut out;
    // Loaded before the wait starts, so the message about a missing file does not appear under the
    // animation.
    out.definition = loadDefinition(run);
    WaitGuard wait(run.parent, QStringLiteral("Lendo os dados do relatório..."));
    out.rows = OpenReportQuery(out.definition, connectionOf(run), run.beforeGetQueryParams, firstRows);
    // The last argument tells the pages whether the rows read so far are all there are.
    out.pages = std::make_unique<TReportPages>(out.definition, *out.rows, QDateTime::currentDateTime(),
                                               !out.rows->FetchPending());
    return out;
}

// Reads the next part of the rows into the pages; false once every row is laid out.
bool readMore(LaidOut &report)
{
    if (report.pages->Complete())
        return false;
    const bool more = ReadMoreReportRows(report.definition, *report.rows, kPartRows);
    if (more)
        report.pages->Extend();
    else
        report.pages->Finish();
    return more;
}

void printPages(const TReportPages &pages, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(pages.PageLayout());
    printer.setDocName(pages.Definition().title);
    printer.setFromTo(1, pages.PageCount());
    printer.setPrintRange(QPrinter::AllPages);
    // Cancelling the dialog prints nothing; the wait animation starts only once it is accepted.
    if (!Interaction().printSetup(&printer))
        return;
    WaitGuard wait(parent, QStringLiteral("Imprimindo o relatório..."));
    PrintReport(pages, printer);
}

// The path is asked for first, so cancelling costs no query.
void saveAs(const TReportRun &run)
{
    QString path = Interaction().saveFileName(QStringLiteral("Salvar relatório como"),
                                              QStringLiteral("Documento PDF (*.pdf);;Planilha CSV (*.csv)"));
    if (path.isEmpty())
        return;
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool csv = suffix == QLatin1String("csv");
    // The typed suffix picks the format, not the chosen filter: "vendas" becomes "vendas.pdf",
    // "vendas.txt" becomes "vendas.txt.pdf", and "vendas.CSV" is written as CSV.
    if (!csv && suffix != QLatin1String("pdf"))
        path += QStringLiteral(".pdf");
    const LaidOut report = layOut(run);
    {
        // The inner block ends the wait before the closing message is shown.
        WaitGuard wait(run.parent, QStringLiteral("Gravando o arquivo..."));
        if (csv)
            SaveReportCsv(*report.pages, path);
        else
            SaveReportPdf(*report.pages, path);
    }
    Interaction().message(TMsgDlgType::mtInformation,
                          QStringLiteral("Relatório gravado em '%1'.").arg(QDir::toNativeSeparators(path)));
}

} // namespace

QString ReportText(const TReportRun &run, const QString &key, const QString &fallback)
{
    return run.messages && run.messages->Contains(key) ? run.messages->Msg(key) : fallback;
}

void RunReport(TReportAction action, const TReportRun &run)
{
    switch (action) {
    case TReportAction::Print: {
        const LaidOut report = layOut(run);
        printPages(*report.pages, run.parent);
        break;
    }
    case TReportAction::Preview: {
        // The preview opens on the first page as soon as its rows are read; the rest is read
        // while it is shown.
        LaidOut report = layOut(run, kFirstRows);
        // Refers to the local report, which outlives the preview because preview is declared later
        // in the same block.
        const TReportFeed feed = [&report] { return readMore(report); };
        {
            WaitGuard wait(run.parent, QStringLiteral("Lendo os dados do relatório..."));
            // The first batch may not complete a page. The loop ends at the first ready page or
            // when the rows run out, so a short or empty report still opens.
            while (report.pages->ReadyPageCount() < 1 && feed()) {
            }
        }
        TReportPreview preview(*report.pages, [&] { printPages(*report.pages, run.parent); }, run.parent, feed);
        preview.exec();
        break;
    }
    case TReportAction::SaveAs: saveAs(run); break;
    case TReportAction::Edit: EditReportDefinition(run); break;
    }
}
