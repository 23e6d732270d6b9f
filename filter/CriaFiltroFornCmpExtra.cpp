#include "filter/CriaFiltroFornCmpExtra.h"

#include <QMainWindow>

#include "filter/TfrmFiltroFornCmpExtra.h"
#include "host/core/AppCursor.h"
#include "host/screens/CreateForm.h"
#include "host/ui/HostWindow.h"
#include "module/ModuleState.h"

bool CriaFiltroFornCmpExtra()
{
    {
        // Restored once the modal show has returned, also when creating or showing fails.
        AppCursorGuard hourglass;
        if (!frmFiltroFornCmpExtra)
            CreateForm(frmFiltroFornCmpExtra, MainForm());
        frmFiltroFornCmpExtra->exec();
    }
    return boConfirma;
}
