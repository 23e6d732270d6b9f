#include "module/CriaFornCmpExtra.h"

#include "host/core/AppCursor.h"
#include "host/screens/CreateForm.h"
#include "host/ui/HostWindow.h"
#include "maintenance/TfrmFornCmpExtra.h"
#include "module/ModuleState.h"

void CriaFornCmpExtra()
{
    AppCursorGuard hourglass;
    if (!boStCriado) {
        CreateForm(frmFornCmpExtra, MainForm());
        boStCriado = true;
    }
    frmFornCmpExtra->Show();
    frmFornCmpExtra->setWindowState(TWindowState::wsNormal);
}
