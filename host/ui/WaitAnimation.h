#pragma once
// The host's wait animation: a small overlay over a window (the host's main window) with a
// text and a moving indicator, shown while a blocking call runs.
#include <QString>

class QWidget;

enum TShowAvi : int {
    saConectando = 0,   // connecting to the application server
    saAtualizando = 1,  // sending changes to the server
    saImprimindo = 2,
    saCopiando = 3,
    saExcluindo = 4,
    saPesquisando = 5,
    saRecebendo = 6,    // receiving data from the server
};

// Shows the animation over form, painted before the function returns (so it is on screen when
// the blocking call starts). Without text the kind's own text is shown. A second call while one is
// shown replaces it. A null form uses the active window; with none, nothing is shown.
void ActiveShowAvi(QWidget *form, TShowAvi kind);
void ActiveShowAvi(QWidget *form, TShowAvi kind, const QString &text);
// Hides the animation; does nothing when none is shown.
void DeactiveShowAvi();

// For tests and diagnostics: whether an animation is shown, and its text.
bool ShowAviActive();
QString ShowAviText();
// The kind's own text ("Conectando ao servidor de aplicação...", ...).
QString ShowAviDefaultText(TShowAvi kind);
