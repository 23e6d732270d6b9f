#pragma once
// Creation routine of the change history CMP08106: creates the screen anew (kept in
// frmHistFornCmpExtra while it is up), lists the newest batches and shows it modally with the
// hourglass cursor around the show.
void CriaHistFornCmpExtra();
