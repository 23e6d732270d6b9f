#pragma once
// Change history CMP08106 "Histórico de Alterações": the server's batches of changes, newest first
// and a page at a time, filtered by date, user, municipality and supplier; below them the pairs of
// the current batch; "Desfazer" reverts the current batch on the server after a confirmation that
// states its counts, then has the main screen reload its current municipality. Created anew at
// every CriaHistFornCmpExtra, released on close.
//
// Handlers throw (EAbort after a message, or any other failure) and let the failure pass to their
// caller; the buttons run them guarded.
#include <QString>
#include <memory>

#include "host/packet/DataPacket.h"
#include "host/screens/TfrmPadraoDialogo.h"

class QLabel;
class QLineEdit;
class TClientDataSet;
class TDataSource;
class TDBGrid;
class TField;
class TRegistrationDisplay;

class TfrmHistFornCmpExtra : public TfrmPadraoDialogo {
    Q_OBJECT
public:
    // Batches per page of the history and pairs per page of a batch.
    static constexpr int kPaginaLotes = 100;
    static constexpr int kPaginaPares = 1000;

    explicit TfrmHistFornCmpExtra(QWidget *parent = nullptr);
    ~TfrmHistFornCmpExtra() override;

    QGroupBox *grbDadosRel = nullptr;
    // Filters.
    QLineEdit *edtDataIni = nullptr;
    QLineEdit *edtDataFim = nullptr;
    QLineEdit *edtUsuario = nullptr;
    QLineEdit *edtMunicipio = nullptr;
    QLineEdit *edtFornecedor = nullptr;
    // The batches and the pairs of the current one.
    TDBGrid *dbgLotes = nullptr;
    TDBGrid *dbgPares = nullptr;
    QLabel *lblPares = nullptr;
    TClientDataSet *cdsLotes = nullptr;
    TClientDataSet *cdsPares = nullptr;
    TDataSource *dtsLotes = nullptr;
    TDataSource *dtsPares = nullptr;
    // Side panel.
    QFrame *panBotoes = nullptr;
    TButtonFlat *sbtPesquisar = nullptr;
    TButtonFlat *sbtMais = nullptr;
    TButtonFlat *sbtMaisPares = nullptr;
    TButtonFlat *sbtDesfazer = nullptr;
    TButtonFlat *sbtFechar = nullptr;

    void FormCreate(QObject *sender) override;
    void FormClose(QObject *sender, TCloseAction &action) override;

    // The first page of batches under the filters (the pairs of the first batch follow).
    void sbtPesquisarClick(QObject *sender);
    // The next page of batches, appended below those already listed.
    void sbtMaisClick(QObject *sender);
    // The next page of the current batch's pairs, appended.
    void sbtMaisParesClick(QObject *sender);
    // Undoes the current batch after the confirmation.
    void sbtDesfazerClick(QObject *sender);
    void sbtFecharClick(QObject *sender);
    void cdsLotesAfterScroll();

    // Filters as the server takes them; a date or municipality that cannot be read is refused (EAbort).
    QStringList Filtros() const;

private:
    void CreateFilters();
    void CreateDataSets();
    void CreateGrids();
    void CreateButtons();
    // Calls method through the main screen's connection under the wait animation with the text of msgKey.
    QVariant Chama(const QString &msgKey, const QString &method, const QStringList &args);
    // The batches of one page: the first one (replacing the list) or the one after the last listed.
    void CarregaLotes(bool append);
    void CarregaPares(bool append);
    void LoteGetText(TField *sender, QString &text, bool displayText);

    std::unique_ptr<TRegistrationDisplay> registrationDisplay_;
    DataPacket lotes_;        // every page of batches listed so far
    DataPacket pares_;        // every page of the current batch's pairs listed so far
    QString loteDosPares_;    // NRLOTE whose pairs cdsPares holds
    bool maisLotes_ = false;  // the last page of batches was full
    bool maisPares_ = false;
    bool carregando_ = false; // appending a page: the scroll events load no pairs
};
