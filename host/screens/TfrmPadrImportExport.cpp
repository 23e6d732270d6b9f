/*
 * Adds an import/export button, a close button and a progress bar to the standard dialog, leaving
 * the transfer itself to a derived screen's click handler. The progress panel follows the data box
 * whenever the dialog lays itself out. Closing asks the base class to delete the object.
 */
#include "host/screens/TfrmPadrImportExport.h"

#include <QFrame>
#include <QGroupBox>
#include <QProgressBar>

#include "host/ui/StandardGlyphs.h"
#include "host/ui/TButtonFlat.h"

TfrmPadrImportExport::TfrmPadrImportExport(QWidget *parent)
    : TfrmPadraoDialogo(QStringLiteral("grbDadosRel"), parent)
{
    setObjectName(QStringLiteral("frmPadrImportExport"));
    grbDadosRel = dataBox();
    panBotoes = addMenuPanel(QStringLiteral("panBotoes"), 0, 60);
    sbtImportExport = addMenuButton(panBotoes, QStringLiteral("sbtImportExport"), QStringLiteral("Importar/Exportar"),
                                    GlyphImportExport(), 6);
    sbtFechar = addMenuButton(panBotoes, QStringLiteral("sbtFechar"), QStringLiteral("Fechar"), GlyphFechar(), 31);
    sbtImportExport->OnClick = [this](QObject *sender) { sbtImportExportClick(sender); };
    sbtFechar->OnClick = [this](QObject *sender) { sbtFecharClick(sender); };

    panProgresso = new QFrame(grbDadosRel);
    panProgresso->setObjectName(QStringLiteral("panProgresso"));
    panProgresso->setFrameShape(QFrame::StyledPanel);
    pgbProgresso = new QProgressBar(panProgresso);
    pgbProgresso->setObjectName(QStringLiteral("pgbProgresso"));
    pgbProgresso->setAccessibleName(QStringLiteral("Progresso"));
    pgbProgresso->setRange(0, 100);
    pgbProgresso->setValue(0);
    // The base constructor's layout ran before the progress panel existed, so it is placed here.
    layoutMenu();
}

QImage TfrmPadrImportExport::ExportGlyph() const
{
    return GlyphImportExport();
}

void TfrmPadrImportExport::FormClose(QObject *, TCloseAction &action)
{
    // The base done() answers this with deleteLater(), so the screen must be created with new and
    // not used after it closes.
    action = TCloseAction::caFree;
}

void TfrmPadrImportExport::sbtImportExportClick(QObject *) {}

void TfrmPadrImportExport::sbtFecharClick(QObject *)
{
    close();
}

void TfrmPadrImportExport::layoutMenu()
{
    TfrmPadraoDialogo::layoutMenu();
    if (!panProgresso)
        return;
    // The panel is 24 high and starts 28 above the foot, leaving a margin of 4: in a box 120 high
    // it covers 92 to 116. qMax keeps the widths from going negative in a very narrow box.
    const int w = grbDadosRel->width();
    panProgresso->setGeometry(4, grbDadosRel->height() - 28, qMax(0, w - 8), 24);
    pgbProgresso->setGeometry(2, 2, qMax(0, panProgresso->width() - 4), 20);
}
