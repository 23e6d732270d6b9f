#include "report/CriaRelFornCmpExtra.h"

#include <QMainWindow>

#include "host/core/AppCursor.h"
#include "host/screens/CreateForm.h"
#include "host/ui/HostWindow.h"
#include "module/ModuleState.h"
#include "report/TfrmRelFornCmpExtra.h"

namespace {
// Releases the screen once it has closed (or failed), so the next call starts from "Todos" and
// empty lists.
struct ReleaseScreen {
    ~ReleaseScreen()
    {
        delete frmRelFornCmpExtra;
        frmRelFornCmpExtra = nullptr;
    }
};
} // namespace

void CriaRelFornCmpExtra()
{
    // Restored once the modal show has returned, also when creating or showing fails.
    AppCursorGuard hourglass;
    CreateForm(frmRelFornCmpExtra, MainForm());
    ReleaseScreen release;
    frmRelFornCmpExtra->exec();
}
