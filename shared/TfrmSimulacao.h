#pragma once
// Preview CMP08107 "Simulação" of a bulk change (the automatic inclusion or exclusion, the export):
// the server's counts of pairs to add and to remove per state with their totals, and the first
// pairs themselves (municipality, supplier, masked registration number), each grid a view over its
// packet. Nothing is written. Created anew at every MostraSimulacao, released on close.
#include <QString>
#include <QVariant>
#include <memory>

#include "host/screens/TfrmPadraoDialogo.h"

class QLabel;
class TClientDataSet;
class TDataSource;
class TDBGrid;
class TNetConnection;
class TRegistrationDisplay;

class TfrmSimulacao : public TfrmPadraoDialogo {
    Q_OBJECT
public:
    explicit TfrmSimulacao(QWidget *parent = nullptr);
    ~TfrmSimulacao() override;

    QGroupBox *grbDadosRel = nullptr;
    TDBGrid *dbgPrevia = nullptr;
    QLabel *lblTotais = nullptr;
    QLabel *lblPares = nullptr;
    TDBGrid *dbgPares = nullptr;
    TClientDataSet *cdsPrevia = nullptr;
    TDataSource *dtsPrevia = nullptr;
    TClientDataSet *cdsPares = nullptr;
    TDataSource *dtsPares = nullptr;
    QFrame *panBotoes = nullptr;
    TButtonFlat *sbtFechar = nullptr;

    void FormClose(QObject *sender, TCloseAction &action) override;

    // Loads the per-state packet (view "E") and the pairs packet (view "P": the first pairs in key
    // order), shows the totals, and says how many of the pairs the list holds.
    void Carrega(const QVariant &perState, const QVariant &pairs);
    int TotalIncluir() const { return totalIncluir_; }
    int TotalExcluir() const { return totalExcluir_; }

private:
    std::unique_ptr<TRegistrationDisplay> registrationDisplay_;
    int totalIncluir_ = 0;
    int totalExcluir_ = 0;
};

// The preview while it is up, otherwise nullptr.
extern TfrmSimulacao *frmSimulacao;

// Calls method (PreviaAutomatica or PreviaExpFornCmpExt) through connection with args and the views
// "E" and "P" under the wait animation, passes the results through CheckResultServ and shows the
// counts and pairs modally with title as the window title.
void MostraSimulacao(TNetConnection *connection, const QString &method, const QStringList &args,
                     const QString &title);
