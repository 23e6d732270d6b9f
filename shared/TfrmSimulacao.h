#pragma once
// Preview CMP08107 "Simulação" of a bulk change (the automatic inclusion or exclusion, the export):
// the server's counts of pairs to add and to remove per state, in a grid over the packet, and their
// totals. Nothing is written. Created anew at every MostraSimulacao, released on close.
#include <QString>
#include <QVariant>

#include "host/screens/TfrmPadraoDialogo.h"

class QLabel;
class TClientDataSet;
class TDataSource;
class TDBGrid;
class TNetConnection;

class TfrmSimulacao : public TfrmPadraoDialogo {
    Q_OBJECT
public:
    explicit TfrmSimulacao(QWidget *parent = nullptr);
    ~TfrmSimulacao() override;

    QGroupBox *grbDadosRel = nullptr;
    TDBGrid *dbgPrevia = nullptr;
    QLabel *lblTotais = nullptr;
    TClientDataSet *cdsPrevia = nullptr;
    TDataSource *dtsPrevia = nullptr;
    QFrame *panBotoes = nullptr;
    TButtonFlat *sbtFechar = nullptr;

    void FormClose(QObject *sender, TCloseAction &action) override;

    // Loads the per-state packet and shows the totals under the grid.
    void Carrega(const QVariant &packet);
    int TotalIncluir() const { return totalIncluir_; }
    int TotalExcluir() const { return totalExcluir_; }

private:
    int totalIncluir_ = 0;
    int totalExcluir_ = 0;
};

// The preview while it is up, otherwise nullptr.
extern TfrmSimulacao *frmSimulacao;

// Calls method (PreviaAutomatica or PreviaExpFornCmpExt) through connection with args and the view
// "E" under the wait animation, passes the result through CheckResultServ and shows the counts
// modally with title as the window title.
void MostraSimulacao(TNetConnection *connection, const QString &method, const QStringList &args,
                     const QString &title);
