#pragma once
// Creation routine of the municipality filter CMP08104: creates the dialog on first use (kept in
// frmFiltroFornCmpExtra), shows it modally with the hourglass cursor around the show, and returns
// boConfirma once the dialog has closed.
bool CriaFiltroFornCmpExtra();
