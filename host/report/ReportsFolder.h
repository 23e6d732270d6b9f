#pragma once
// Where the report definitions are: the client setting [reports] folder when given; otherwise
// <bin>/../share/erp-compras-extras/reports next to the installed binaries, or, in a build tree
// where that does not exist, the source tree's reports/.
#include <QString>

QString ReportsFolder();
// The default, without the setting.
QString DefaultReportsFolder();
