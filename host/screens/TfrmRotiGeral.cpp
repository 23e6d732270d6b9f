/*
 * Builds a dialog with a data box and a side panel holding a confirm and a cancel button, whose
 * clicks end it as accepted or rejected. A derived screen changes what a button does by overriding
 * its click handler.
 */
#include "host/screens/TfrmRotiGeral.h"

#include <QFrame>
#include <QGroupBox>

#include "host/ui/StandardGlyphs.h"
#include "host/ui/TButtonFlat.h"

TfrmRotiGeral::TfrmRotiGeral(QWidget *parent) : TfrmPadraoDialogo(QStringLiteral("grbDadosRel"), parent)
{
    setObjectName(QStringLiteral("frmRotiGeral"));
    grbDadosRel = dataBox();
    panBotoes = addMenuPanel(QStringLiteral("panBotoes"), 0, 60);
    sbtConfirma = addMenuButton(panBotoes, QStringLiteral("sbtConfirma"), QStringLiteral("Confirmar"),
                                GlyphConfirmar(), 6);
    sbtCancel = addMenuButton(panBotoes, QStringLiteral("sbtCancel"), QStringLiteral("Cancelar"), GlyphCancelar(), 31);
    // Both lambdas call a virtual method, so a click runs a derived screen's override although the
    // wiring is done here.
    sbtConfirma->OnClick = [this](QObject *sender) { sbtConfirmaClick(sender); };
    setEnterButton(sbtConfirma);
    sbtCancel->OnClick = [this](QObject *sender) { sbtCancelClick(sender); };
}

void TfrmRotiGeral::sbtConfirmaClick(QObject *)
{
    accept();
}

void TfrmRotiGeral::sbtCancelClick(QObject *)
{
    reject();
}
