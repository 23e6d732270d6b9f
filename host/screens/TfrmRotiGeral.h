#pragma once
// The standard routine screen: the data group box grbDadosRel, and in the side panel panBotoes with
// the confirm button sbtConfirma and the cancel button sbtCancel. Cancel ends the modal dialog.
#include "host/screens/TfrmPadraoDialogo.h"

class TfrmRotiGeral : public TfrmPadraoDialogo {
    Q_OBJECT
public:
    explicit TfrmRotiGeral(QWidget *parent = nullptr);

    QGroupBox *grbDadosRel = nullptr;
    QFrame *panBotoes = nullptr;
    TButtonFlat *sbtConfirma = nullptr;
    TButtonFlat *sbtCancel = nullptr;

    // Standard: accepts the dialog. A derived screen's confirm replaces it.
    virtual void sbtConfirmaClick(QObject *sender);
    // Standard: ends the modal dialog (rejected).
    virtual void sbtCancelClick(QObject *sender);
};
