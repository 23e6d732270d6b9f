#pragma once
// The standard report screen: the data group box grbDadosRel; in the side panel the report code
// label lblCodRel and the buttons print (sbtPrint), preview (sbtPreview), save as (sbtSalvarComo),
// edit report (sbtReportEdit) and close (sbtFechar); the report designer rpddPadrao, which runs the
// report whose code lblCodRel shows; a second message table msgMensagens with the host's texts and
// the screen's own server connection netQRDesign.
#include "host/screens/TReportDesignerDialog.h"
#include "host/screens/TfrmPadraoDialogo.h"

class TNetConnection;

class TfrmDadosGerRel : public TfrmPadraoDialogo {
    Q_OBJECT
public:
    explicit TfrmDadosGerRel(QWidget *parent = nullptr);

    QGroupBox *grbDadosRel = nullptr;
    QLabel *lblCodRel = nullptr;
    TButtonFlat *sbtPrint = nullptr;
    TButtonFlat *sbtPreview = nullptr;
    TButtonFlat *sbtSalvarComo = nullptr;
    TButtonFlat *sbtReportEdit = nullptr;
    TButtonFlat *sbtFechar = nullptr;
    TReportDesignerDialog *rpddPadrao = nullptr;
    TMessages *msgMensagens = nullptr;
    TNetConnection *netQRDesign = nullptr;

    QString ReportCode() const;
    void setReportCode(const QString &code);

    // Standard: run the report of lblCodRel through rpddPadrao.
    virtual void sbtPrintClick(QObject *sender);
    virtual void sbtPreviewClick(QObject *sender);
    virtual void sbtSalvarComoClick(QObject *sender);
    virtual void sbtReportEditClick(QObject *sender);
    // Standard: closes the screen.
    virtual void sbtFecharClick(QObject *sender);
};
