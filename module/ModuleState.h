#pragma once
// Module-level variables, set up when the library is loaded (values at load in comments).

class TfrmFornCmpExtra;
class TfrmFiltroFornCmpExtra;
class TfrmAutFornCmpExtra;
class TfrmExpFornCmpExtra;
class TfrmRelFornCmpExtra;
class TfrmHistFornCmpExtra;

extern TfrmFornCmpExtra *frmFornCmpExtra;             // nullptr
extern bool boStCriado;                               // false: main screen not created
extern TfrmFiltroFornCmpExtra *frmFiltroFornCmpExtra; // nullptr
extern bool boConfirma;                               // false: filter never confirmed
extern TfrmAutFornCmpExtra *frmAutFornCmpExtra;       // nullptr
extern TfrmExpFornCmpExtra *frmExpFornCmpExtra;       // nullptr
extern TfrmRelFornCmpExtra *frmRelFornCmpExtra;       // nullptr
extern TfrmHistFornCmpExtra *frmHistFornCmpExtra;     // nullptr
