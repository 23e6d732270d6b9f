#include "export/CriaExporta.h"

#include <QMainWindow>

#include "export/TfrmExpFornCmpExtra.h"
#include "host/core/AppCursor.h"
#include "host/screens/CreateForm.h"
#include "host/ui/HostWindow.h"
#include "module/ModuleState.h"

QString stListaForn;
QString stListaMunicipio;

void CriaExporta()
{
    // Restored once the modal show has returned, also when creating or showing fails.
    AppCursorGuard hourglass;
    CreateForm(frmExpFornCmpExtra, MainForm());
    frmExpFornCmpExtra->exec();
}
