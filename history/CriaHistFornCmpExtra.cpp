#include "history/CriaHistFornCmpExtra.h"

#include <QMainWindow>

#include "history/TfrmHistFornCmpExtra.h"
#include "host/core/AppCursor.h"
#include "host/core/HandlerGuard.h"
#include "host/screens/CreateForm.h"
#include "host/ui/TButtonFlat.h"
#include "host/ui/HostWindow.h"
#include "module/ModuleState.h"

void CriaHistFornCmpExtra()
{
    // Restored once the modal show has returned, also when creating or showing fails.
    AppCursorGuard hourglass;
    CreateForm(frmHistFornCmpExtra, MainForm());
    // A failing first page is shown and leaves the screen up with an empty list to filter again.
    RunHandler([] { frmHistFornCmpExtra->sbtPesquisarClick(frmHistFornCmpExtra->sbtPesquisar); });
    frmHistFornCmpExtra->exec();
}
