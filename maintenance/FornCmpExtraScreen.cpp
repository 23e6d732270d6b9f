/*
 * Creates and shows the single screen held in frmFornCmpExtra; showing dereferences that pointer,
 * so creation must have succeeded first.
 */
#include "maintenance/FornCmpExtraScreen.h"

#include "host/screens/CreateForm.h"
#include "maintenance/TfrmFornCmpExtra.h"
#include "module/ModuleState.h"

void CreateFornCmpExtra(QMainWindow *owner)
{
    CreateForm(frmFornCmpExtra, owner);
}

void ShowFornCmpExtra()
{
    frmFornCmpExtra->Show();
    frmFornCmpExtra->setWindowState(TWindowState::wsNormal);
}
