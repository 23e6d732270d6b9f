#include "host/screens/TReportDesignerDialog.h"

#include <stdexcept>

namespace {
TReportDesignerDialog::Runner &runner()
{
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
    if (!runner())
        throw std::runtime_error(
            QStringLiteral("O gerador de relatórios não está instalado; o relatório %1 não pode ser executado.")
                .arg(reportCode)
                .toUtf8()
                .toStdString());
    runner()(this, action, reportCode);
}
