#pragma once
// Creation routine of the automatic inclusion and exclusion dialog CMP08103: creates the dialog on
// first use (kept in frmAutFornCmpExtra), titles it after mode ("I" inclusion, "E" exclusion), and
// shows it modally with the hourglass cursor around the show.
#include <QString>

void CriaAutFornCmpExtra(const QString &mode);
