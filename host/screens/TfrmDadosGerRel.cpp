/*
 * Builds the report screen on the standard dialog and turns its buttons into actions of one report
 * designer. Each click goes through a virtual handler, which passes the action and the code shown
 * in lblCodRel to the designer. That label is the only place the report code is kept, so it must
 * be set before a button is used.
 */
#include "host/screens/TfrmDadosGerRel.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>

#include "host/core/TMessages.h"
#include "host/net/TNetConnection.h"
#include "host/ui/StandardGlyphs.h"
#include "host/ui/TButtonFlat.h"

TfrmDadosGerRel::TfrmDadosGerRel(QWidget *parent) : TfrmPadraoDialogo(QStringLiteral("grbDadosRel"), parent)
{
    setObjectName(QStringLiteral("frmDadosGerRel"));
    grbDadosRel = dataBox();
    lblCodRel = new QLabel(panMenu);
    lblCodRel->setObjectName(QStringLiteral("lblCodRel"));
    lblCodRel->setAlignment(Qt::AlignCenter);
    lblCodRel->setGeometry(1, 4, kMenuWidth - 2, 16);
    // The buttons are 25 high and their tops 25 apart, so they stack without gaps.
    sbtPrint = addMenuButton(panMenu, QStringLiteral("sbtPrint"), QStringLiteral("Imprimir"), GlyphImprimir(), 22);
    sbtPreview = addMenuButton(panMenu, QStringLiteral("sbtPreview"), QStringLiteral("Visualizar"), GlyphVisualizar(), 47);
    sbtSalvarComo = addMenuButton(panMenu, QStringLiteral("sbtSalvarComo"), QStringLiteral("Salvar como"),
                                  GlyphSalvarOpcao(), 72);
    sbtReportEdit = addMenuButton(panMenu, QStringLiteral("sbtReportEdit"), QStringLiteral("Editar relatório"),
                                  GlyphEditarRelatorio(), 97);
    sbtFechar = addMenuButton(panMenu, QStringLiteral("sbtFechar"), QStringLiteral("Fechar"), GlyphFechar(), 122);
    rpddPadrao = new TReportDesignerDialog(this);
    rpddPadrao->setObjectName(QStringLiteral("rpddPadrao"));
    // The designer shares the table that the base FormCreate fills later; it gets the pointer, not
    // a copy.
    rpddPadrao->Messages = msgPadrao;
    msgMensagens = new TMessages(this);
    msgMensagens->setObjectName(QStringLiteral("msgMensagens"));
    netQRDesign = new TNetConnection(this);
    netQRDesign->setObjectName(QStringLiteral("netQRDesign"));

    // The lambdas call virtual methods, so a handler overridden in a derived screen runs without
    // rewiring the button.
    sbtPrint->OnClick = [this](QObject *sender) { sbtPrintClick(sender); };
    sbtPreview->OnClick = [this](QObject *sender) { sbtPreviewClick(sender); };
    sbtSalvarComo->OnClick = [this](QObject *sender) { sbtSalvarComoClick(sender); };
    sbtReportEdit->OnClick = [this](QObject *sender) { sbtReportEditClick(sender); };
    sbtFechar->OnClick = [this](QObject *sender) { sbtFecharClick(sender); };
    // The last button ends at 122 + 25 = 147, beyond the height of 120 set by the base
    // constructor, hence the taller screen.
    setClientSize(300, 160);
}

QString TfrmDadosGerRel::ReportCode() const
{
    return lblCodRel->text();
}

void TfrmDadosGerRel::setReportCode(const QString &code)
{
    lblCodRel->setText(code);
    lblCodRel->setAccessibleName(code);
}

void TfrmDadosGerRel::sbtPrintClick(QObject *)
{
    rpddPadrao->Run(TReportAction::Print, ReportCode());
}

void TfrmDadosGerRel::sbtPreviewClick(QObject *)
{
    rpddPadrao->Run(TReportAction::Preview, ReportCode());
}

void TfrmDadosGerRel::sbtSalvarComoClick(QObject *)
{
    rpddPadrao->Run(TReportAction::SaveAs, ReportCode());
}

void TfrmDadosGerRel::sbtReportEditClick(QObject *)
{
    rpddPadrao->Run(TReportAction::Edit, ReportCode());
}

void TfrmDadosGerRel::sbtFecharClick(QObject *)
{
    // On a visible dialog close() leads through reject() to done(), where FormClose can still keep
    // the screen open.
    close();
}
