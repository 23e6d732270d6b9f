#pragma once
// Export screen CMP08101 "Exportação de Fornecedores para Compras Extras": copies the
// municipalities one origin supplier serves (all or a list of them) to destination suppliers (all
// but the origin, or a list) in one server call. Created anew at every CriaExporta, released on close.
//
// Handlers throw (EAbort after a message, or any other failure) and let the failure pass to their
// caller; the controls run them guarded.
#include <QString>
#include <memory>

#include "host/screens/TfrmPadrImportExport.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class TADOIBQuery;
class TAnimate;
class TBtnPesquisa;
class TClientDataSet;
class TDataSource;
class TMaskEdit;
class TNetConnection;
class TRegistrationDisplay;
class TSelectionGroup;

// The key lists of the screen's two groups; every new screen empties them.
extern QString stListaForn;
extern QString stListaMunicipio;

class TfrmExpFornCmpExtra : public TfrmPadrImportExport {
    Q_OBJECT
public:
    explicit TfrmExpFornCmpExtra(QWidget *parent = nullptr);
    ~TfrmExpFornCmpExtra() override;

    // Origin.
    QGroupBox *grbOrigem = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QLabel *Label1 = nullptr;
    TMaskEdit *medTipoMask = nullptr;
    TBtnPesquisa *btnFornecedor = nullptr;
    QLabel *lblRazSocForn = nullptr;
    QLineEdit *edtRazSocForn = nullptr;
    // Served municipalities (inside grbOrigem) and destinations.
    TSelectionGroup *grupoMunicipio = nullptr; // grbMunicipio, rbtTodosMunicipio, rbtListaMunicipio, sbtPesqMunicipio
    QGroupBox *grbDestino = nullptr;
    TSelectionGroup *grupoForn = nullptr;      // grbFilial, rbtTodosForn, rbtListaForn, sbtPesqListaForn
    // Beside export: the counts the export would change, per state, without writing (F8).
    TButtonFlat *sbtSimular = nullptr;
    // The message shown while the export runs.
    QFrame *panMensagem1 = nullptr;
    QFrame *panMensagem2 = nullptr;
    QLabel *Label2 = nullptr;
    TAnimate *amnTempo = nullptr;

    TADOIBQuery *qryFornecedor = nullptr;
    TClientDataSet *cdsInscricaoOrigem = nullptr;
    TDataSource *dtsInscricaoOrigem = nullptr;
    TClientDataSet *cdsMunicipio = nullptr;
    TDataSource *dtsMunicipio = nullptr;
    TADOIBQuery *qryInscricaoDestino = nullptr;
    TDataSource *dtsInscricaoDestino = nullptr;

    void FormCreate(QObject *sender) override;
    void FormActivate(QObject *sender) override;
    void FormClose(QObject *sender, TCloseAction &action) override;

    void medTipoMaskEnter(QObject *sender);
    void medTipoMaskChange(QObject *sender);
    void medTipoMaskExit(QObject *sender);
    void btnFornecedorBeforePesq(QObject *sender, bool &proceed);
    void btnFornecedorAfterPesq(QObject *sender);
    // The origin: an empty number is refused when emptyIsError; the supplier must exist.
    void Vd_MedTipoMask(bool emptyIsError);

    void rbtTodosMunicipioClick(QObject *sender);
    void rbtListaMunicipioClick(QObject *sender);
    void rbtListaMunicipioKeyDown(QObject *sender, int &key, Qt::KeyboardModifiers shift);
    void sbtPesqMunicipioClick(QObject *sender);
    void rbtTodosFornClick(QObject *sender);
    void rbtListaFornClick(QObject *sender);
    void rbtListaFornKeyDown(QObject *sender, int &key, Qt::KeyboardModifiers shift);
    void sbtPesqListaFornClick(QObject *sender);
    void Vd_Municipio();
    void Vd_FornDestino();

    void sbtImportExportClick(QObject *sender) override;
    // Validates as the export does and shows the server's preview of the same call.
    void sbtSimularClick(QObject *sender);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void CreateOrigin();
    void CreateGroups();
    void CreateMessagePanel();
    void CreateDataSets();
    void BindEvents();
    void CreateSimular();
    // The lookups' refresh before each search.
    void RefreshMunicipio();
    void RefreshDestino();
    // The main screen's connection (throws when the main screen is gone).
    static TNetConnection *ServerConnection();
    // The origin code: CDFORNECED of qryFornecedor's current row.
    QString OrigemCode() const;
    void ShowMessagePanel(bool shown);
    void ShowName(const QString &name);

    std::unique_ptr<TRegistrationDisplay> registrationDisplay_;
    bool editEntered_ = false;   // medTipoMask is the screen's active control
    bool selectOnEnter_ = false; // a refusal sent the focus back: select the whole text
    bool arrowPushed_ = false;
};
