/*
 * Runs report actions either through a runner shared by all designers or through the report
 * library, handing the library the designer's settings and event as they stand at the time of the
 * call.
 */
#include "host/screens/TReportDesignerDialog.h"

#include <QWidget>

#include "host/report/ReportDesigner.h"

namespace {
TReportDesignerDialog::Runner &runner()
{
    // A static local exists from its first use, so a runner can be installed at any time.
    static TReportDesignerDialog::Runner installed;
    return installed;
}
} // namespace

void TReportDesignerDialog::SetRunner(Runner r)
{
    runner() = std::move(r);
}

bool TReportDesignerDialog::HasRunner()
{
    return bool(runner());
}

void TReportDesignerDialog::Run(TReportAction action, const QString &reportCode)
{
    if (runner()) {
        runner()(this, action, reportCode);
        return;
    }
    TReportRun run;
    run.reportCode = reportCode;
    run.messages = Messages;
    run.beforeGetQueryParams = OnBeforeGetQueryParams;
    run.folder = ReportsFolder;
    run.connectionName = ConnectionName;
    // A parent that is not a widget gives null here.
    run.parent = qobject_cast<QWidget *>(parent());
    RunReport(action, run);
}
