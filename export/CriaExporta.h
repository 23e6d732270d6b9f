#pragma once
// Creation routine of the export screen CMP08101: a new screen at every call (kept in
// frmExpFornCmpExtra while it is up), shown modally with the hourglass cursor around the show.
void CriaExporta();
