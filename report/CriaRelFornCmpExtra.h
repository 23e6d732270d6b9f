#pragma once
// Creation routine of the report screen CMP08105: a new screen at every call (kept in
// frmRelFornCmpExtra while it is up), shown modally with the hourglass cursor around the show, and
// released once it has closed.
void CriaRelFornCmpExtra();
