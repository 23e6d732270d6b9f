#pragma once
// The standard import/export screen: the data group box grbDadosRel; in the side panel panBotoes
// with the action button sbtImportExport and the close button sbtFechar; the progress panel
// panProgresso with its bar pgbProgresso at the foot of the data box. Closing releases the screen.
#include <QImage>

#include "host/screens/TfrmPadraoDialogo.h"

class QProgressBar;

class TfrmPadrImportExport : public TfrmPadraoDialogo {
    Q_OBJECT
public:
    explicit TfrmPadrImportExport(QWidget *parent = nullptr);

    QGroupBox *grbDadosRel = nullptr;
    QFrame *panBotoes = nullptr;
    TButtonFlat *sbtImportExport = nullptr;
    TButtonFlat *sbtFechar = nullptr;
    QFrame *panProgresso = nullptr;
    QProgressBar *pgbProgresso = nullptr;

    // The picture of the export action (a derived screen puts it on sbtImportExport).
    QImage ExportGlyph() const;

    // Standard: releases the screen when it closes.
    void FormClose(QObject *sender, TCloseAction &action) override;
    // The action; the derived screen's handler does the import or export.
    virtual void sbtImportExportClick(QObject *sender);
    // Standard: closes the screen.
    virtual void sbtFecharClick(QObject *sender);

protected:
    void layoutMenu() override;
};
