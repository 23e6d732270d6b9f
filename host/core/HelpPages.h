#pragma once
// Where the help pages of the screens live: one HTML page per help file and context,
// <help folder>/<help file without extension>/<context>.html (Cmphelp.hlp, 10400700 ->
// Cmphelp/10400700.html). The help folder is ERP_HELP_DIR when set, else share/erp-compras-extras/help
// beside the binaries (installed: <prefix>/share/...; build tree: build/share/..., copied at build).
#include <QString>

QString HelpDirectory();
// The page of helpFile at helpContext; the path is returned whether or not the page exists.
// Empty when the screen has no help (no file or no context).
QString HelpPagePath(const QString &helpFile, int helpContext);
