#pragma once
// Main screen CMP08100 "Fornecedores para Compras Extras": the municipality list (upper grid,
// read from the database) and, below it, the suppliers allowed for extra purchases in the
// current municipality (held in cdsFornCmpExtra, read from and saved to the application server).
//
// Handlers throw (EAbort after a message, or any other failure) and let the failure pass to
// their caller; the connections to Qt's signals and the host's widgets run them guarded.
#include <QString>
#include <memory>

#include "host/screens/TfrmPadraoGrid.h"
#include "maintenance/FornCmpExtraLink.h"
#include "maintenance/SupplierCache.h"

class QAction;
class QMenu;
class QSplitter;
class QWidget;
class TADOIBQuery;
class TButtonFlat;
class TClientDataSet;
class TDataSet;
class TDataSource;
class TDBGrid;
class TDBText;
class TField;
class TNetConnection;
class TRegistrationDisplay;

class TfrmFornCmpExtra : public TfrmPadraoGrid, public TFornCmpExtraLink {
    Q_OBJECT
public:
    explicit TfrmFornCmpExtra(QWidget *parent = nullptr);
    ~TfrmFornCmpExtra() override;

    // Components the other screens use (the filter reopens qryMunicipio; the automatic and
    // export dialogs call through netFornCmpExtra and reload through sbtVerificarClick).
    TNetConnection *netFornCmpExtra = nullptr;
    TADOIBQuery *qryMunicipio = nullptr;
    TADOIBQuery *qryPesqFornecedor = nullptr;
    TClientDataSet *cdsFornCmpExtra = nullptr;
    TClientDataSet *cdsAuxFornCmpExtra = nullptr;
    TDataSource *dtsMunicipio = nullptr;
    TDataSource *dtsPesqForn = nullptr;

    // Layout additions.
    TButtonFlat *sbtFiltro = nullptr;
    TButtonFlat *sbtAutomatico = nullptr;
    TButtonFlat *sbtExportar = nullptr;
    QAction *N1 = nullptr;
    QAction *mnuAutomatico = nullptr;
    QMenu *mnuAutomaticoMenu = nullptr;
    QAction *mnuIncl = nullptr;
    QAction *mnuExcl = nullptr;
    QAction *N2 = nullptr;
    QAction *mnuExportar = nullptr;
    QAction *mnuFiltro = nullptr;
    QAction *mnuHistorico = nullptr;
    QMenu *pmnCadAuto = nullptr;
    QAction *mnuInclusao = nullptr;
    QAction *mnuExclusao = nullptr;
    QWidget *ScrollBox2 = nullptr;
    TDBGrid *dbgMunicipio = nullptr;
    QSplitter *Splitter2 = nullptr;
    TDBText *dbtForn = nullptr;

    // Loads the municipality's suppliers into cdsFornCmpExtra, from the cache or the server.
    void GetFornCmpExtra(QString CDPAIS, QString SGESTADO, QString CDMUNICIPIO);
    // Validates the number of the row being inserted and completes the row, or refuses it.
    void Vd_CdForn(bool required);
    // Enables the commands and the navigator for the focused grid and the lists' state.
    void Padrao_Ferramenta();

    // Lifecycle.
    void FormCreate() override;
    void FormActivate() override;
    void FormClose(TCloseAction &action) override;
    void netFornCmpExtraBeforeConnect(TNetConnection *sender);

    // Supplier list loading.
    void qryMunicipioBeforeScroll(TDataSet *dataSet);
    void qryMunicipioBeforeClose(TDataSet *dataSet);
    void qryMunicipioAfterScroll(TDataSet *dataSet);
    void qryMunicipioAfterClose(TDataSet *dataSet);
    void sbtVerificarClick(QObject *sender) override;

    // Supplier entry and saving.
    void cdsFornCmpExtraBeforeInsert(TDataSet *dataSet);
    void cdsFornCmpExtraAfterInsert(TDataSet *dataSet);
    void cdsFornCmpExtraBeforePost(TDataSet *dataSet);
    void cdsFornCmpExtraAfterPost(TDataSet *dataSet);
    void cdsFornCmpExtraAfterDelete(TDataSet *dataSet);
    void cdsFornCmpExtraNRINSJURFORNChange(TField *sender);
    void cdsFornCmpExtraNRINSJURFORNGetText(TField *sender, QString &text, bool displayText);
    void qryPesqFornecedorNRINSJURFORNGetText(TField *sender, QString &text, bool displayText);

    // Grid interaction.
    void qryMunicipioBeforeInsert(TDataSet *dataSet);
    void qryMunicipioBeforeEdit(TDataSet *dataSet);
    void qryMunicipioBeforeDelete(TDataSet *dataSet);
    void dbgMunicipioKeyPress(QObject *sender, QChar &key);
    void dbgMunicipioKeyDown(QObject *sender, int &key, Qt::KeyboardModifiers shift);
    void dbgMunicipioEnter(QObject *sender);
    void dbgPadraoEnter(QObject *sender);
    void dbgPadraoColEnter(QObject *sender);
    void dbgPadraoColExit(QObject *sender);
    void dbgPadraoEditButtonClick(QObject *sender);
    void dbgPadraoKeyDown(QObject *sender, int &key, Qt::KeyboardModifiers shift) override;
    void sbtProcurarClick(QObject *sender) override;
    // Deletes the current supplier row after a question that names it (number and company name).
    void sbtExcluirClick(QObject *sender) override;

    // Toolbar and menu state.
    void dtsPadraoStateChange(QObject *sender);

    // Commands.
    void mnuFiltroClick(QObject *sender);
    void sbtAutomaticoClick(QObject *sender);
    void mnuInclusaoClick(QObject *sender);
    void mnuExclusaoClick(QObject *sender);
    void mnuExportarClick(QObject *sender);
    void mnuHistoricoClick(QObject *sender);
    void sbtExportarClick(QObject *sender);
    void sbtImprimirClick(QObject *sender) override;

    // For tests and the companion screens: the cache's size (municipalities held).
    int CachedMunicipalities() const { return vaCacheForn.RowCount(); }

    // TFornCmpExtraLink
    TADOIBQuery *MunicipioQuery() override { return qryMunicipio; }
    void ReopenMunicipio(const std::function<void(TADOIBQuery &)> &setParameters) override;
    TNetConnection *ServerConnection() override { return netFornCmpExtra; }
    void Verificar() override;

private:
    void CreateDataSets();
    void CreateQueryMunicipio();
    void CreateQueryPesqFornecedor();
    void CreateSupplierLists();
    void CreateConnection();
    void CreateLayout();
    void CreateToolbar();
    void CreateMenus();
    void CreateGrids();
    void CreateNavigatorLabels();
    void BindEvents();
    // Fetches the packet of the cache row's municipality from the server.
    void FetchPacket(int row);
    // Sends the pending changes of cdsFornCmpExtra; shared by the after-post and after-delete events.
    void SaveChanges();
    // Settles a supplier row being inserted or edited before anything replaces the supplier list
    // (another municipality, Verificar, the filter, the close): posted, so validated and saved,
    // when a number was typed; dropped when nothing was. A refusal throws and keeps the row.
    void SettlePendingSupplier();
    // Opens qryPesqFornecedor on the suppliers registered under number; false when there is none.
    bool FindSupplier(const QString &number);
    bool NumberColumnSelected() const;
    // The control holding the focus within the screen; a grid also while its cell editor has it.
    QWidget *ActiveControl() const;

    std::unique_ptr<TRegistrationDisplay> supplierNumberDisplay_; // masked for display, raw for editing
    std::unique_ptr<TRegistrationDisplay> lookupNumberDisplay_;   // masked always
    bool boAbreFiltro = false;
    TSupplierCache vaCacheForn;
};
