/*
 * Opens one shared dialog instance for either mode, setting its title and mode again at each
 * opening because the instance is reused.
 */
#include "automatic/CriaAutFornCmpExtra.h"

#include <QMainWindow>

#include "automatic/TfrmAutFornCmpExtra.h"
#include "host/core/AppCursor.h"
#include "host/core/TMessages.h"
#include "host/screens/CreateForm.h"
#include "host/ui/HostWindow.h"
#include "module/ModuleState.h"

void CriaAutFornCmpExtra(const QString &mode)
{
    // Restored once the modal show has returned, also when creating or showing fails.
    AppCursorGuard hourglass;
    if (!frmAutFornCmpExtra)
        CreateForm(frmAutFornCmpExtra, MainForm());
    TMessages *messages = frmAutFornCmpExtra->msgPadrao;
    const QString automatica = messages->Msg(QStringLiteral("Automatica"));
    if (mode == QLatin1String("E"))
        frmAutFornCmpExtra->setWindowTitle(messages->Msg(QStringLiteral("Exclusao")) + automatica);
    // A mode other than "E" or "I" matches neither test and keeps the title already there.
    if (mode == QLatin1String("I"))
        frmAutFornCmpExtra->setWindowTitle(messages->Msg(QStringLiteral("Inclusao")) + automatica);
    frmAutFornCmpExtra->setAccessibleName(frmAutFornCmpExtra->windowTitle());
    // Set before exec, since confirm and preview read the mode while the dialog is open.
    frmAutFornCmpExtra->setModo(mode);
    frmAutFornCmpExtra->exec();
}
