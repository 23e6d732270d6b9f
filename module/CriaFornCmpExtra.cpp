/*
 * Creates the main screen once, raising the flag only after creation succeeds, so a throw leaves
 * it to be tried again.
 */
#include "module/CriaFornCmpExtra.h"

#include "host/core/AppCursor.h"
#include "host/ui/HostWindow.h"
#include "maintenance/FornCmpExtraScreen.h"
#include "module/ModuleState.h"

void CriaFornCmpExtra()
{
    AppCursorGuard hourglass;
    if (!boStCriado) {
        CreateFornCmpExtra(MainForm());
        boStCriado = true;
    }
    ShowFornCmpExtra();
}
