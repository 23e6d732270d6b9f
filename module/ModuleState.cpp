/*
 * Defines the single copy of the screen pointers and flags that the module's creation routines and
 * screens share.
 */
#include "module/ModuleState.h"

TfrmFornCmpExtra *frmFornCmpExtra = nullptr;
bool boStCriado = false;
TfrmFiltroFornCmpExtra *frmFiltroFornCmpExtra = nullptr;
bool boConfirma = false;
TfrmAutFornCmpExtra *frmAutFornCmpExtra = nullptr;
TfrmExpFornCmpExtra *frmExpFornCmpExtra = nullptr;
TfrmRelFornCmpExtra *frmRelFornCmpExtra = nullptr;
TfrmHistFornCmpExtra *frmHistFornCmpExtra = nullptr;
