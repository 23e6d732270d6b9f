#pragma once
// The report library's designer: runs one of the four actions on the report of a code, with the
// definition from the reports folder and the query on the host's database connection.
//   Print:   the print dialog (QPrintDialog through the interaction seam), then printing.
//   Preview: TReportPreview, which can print too.
//   SaveAs:  a file dialog offering PDF and CSV; the file is written atomically.
//   Edit:    TReportEditDialog over the definition (a new one when the file is missing).
// A missing definition shows the text of "Arq_Rel_Err" with the code and the folder.
#include <QString>

#include "host/report/TReportAction.h"
#include "host/report/TReportParams.h"

class QWidget;
class TMessages;

struct TReportRun {
    QString reportCode;
    TMessages *messages = nullptr;           // the screen's table (Arq_Rel_Err, NovoCaption, NovoPrompt)
    TBeforeGetQueryParams beforeGetQueryParams;
    QString folder;                          // empty: ReportsFolder()
    QString connectionName;                  // empty: the host's connection
    QWidget *parent = nullptr;               // dialogs' parent
};

// Throws EAbort after a message, EReportError for a definition, query or file fault.
void RunReport(TReportAction action, const TReportRun &run);

// The text of key in run.messages, or fallback when the table has no such entry.
QString ReportText(const TReportRun &run, const QString &key, const QString &fallback);
