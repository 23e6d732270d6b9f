#pragma once
// Report screen CMP08105 "Fornecedores para Compras Extras": the report CMP081 of the suppliers
// allowed per municipality, restricted by a supplier, a state and a municipality group. Each of
// the four report actions validates the groups first; the report designer's
// before-get-query-parameters event hands the groups' selection values to the report query.
#include <QString>
#include <memory>

#include "host/report/TReportParams.h"
#include "host/screens/TfrmDadosGerRel.h"


class TADOIBQuery;
class TDataSource;
class TField;
class TRegistrationDisplay;
class TSelectionGroup;

class TfrmRelFornCmpExtra : public TfrmDadosGerRel {
    Q_OBJECT
public:
    explicit TfrmRelFornCmpExtra(QWidget *parent = nullptr);
    ~TfrmRelFornCmpExtra() override;

    TSelectionGroup *grupoForn = nullptr;      // grbFornecedor, rbtTodosForn, rbtListaForn, sbtPesqForn
    TSelectionGroup *grupoEstado = nullptr;    // grbEstado, rbtTodosEstado, rbtListaEstado, sbtPesqEstado
    TSelectionGroup *grupoMunicipio = nullptr; // grbMunicipio, rbtTodosMunicipio, rbtListaMunicipio, sbtPesqMunicipio

    TADOIBQuery *qryPesqForn = nullptr;
    TADOIBQuery *qryEstado = nullptr;
    TADOIBQuery *qryMunicipio = nullptr;
    TDataSource *dtsPesqForn = nullptr;
    TDataSource *dtsEstado = nullptr;
    TDataSource *dtsMunicipio = nullptr;

    QString ListaForn() const { return stListaForn; }
    QString ListaEstado() const { return stListaEstado; }
    QString ListaMunicipio() const { return stListaMunicipio; }

    void FormCreate(QObject *sender) override;

    void rbtTodosFornClick(QObject *sender);
    void rbtListaFornClick(QObject *sender);
    void rbtListaFornKeyDown(QObject *sender, int &key, Qt::KeyboardModifiers shift);
    void sbtPesqFornClick(QObject *sender);
    void rbtTodosEstadoClick(QObject *sender);
    void rbtListaEstadoClick(QObject *sender);
    void rbtListaEstadoKeyDown(QObject *sender, int &key, Qt::KeyboardModifiers shift);
    void sbtPesqEstadoClick(QObject *sender);
    void rbtTodosMunicipioClick(QObject *sender);
    void rbtListaMunicipioClick(QObject *sender);
    void rbtListaMunicipioKeyDown(QObject *sender, int &key, Qt::KeyboardModifiers shift);
    void sbtPesqMunicipioClick(QObject *sender);

    void qryPesqFornIDTPIJURFORNGetText(TField *sender, QString &text, bool displayText);
    void qryPesqFornNRINSJURFORNGetText(TField *sender, QString &text, bool displayText);

    // Supplier, state, municipality; stops at the first failing group (EAbort).
    void Validacao();

    // Validate, then the standard action with the same sender.
    void sbtPrintClick(QObject *sender) override;
    void sbtPreviewClick(QObject *sender) override;
    void sbtSalvarComoClick(QObject *sender) override;
    void sbtReportEditClick(QObject *sender) override;

    // Sets L_CDFORNECED, L_SGESTADO and L_CDMUNICIPIO, those that exist, to the groups' selection values.
    void rpddPadraoBeforeGetQueryParams(TReportParams &params, bool &accept);

private:
    void CreateQueryPesqForn();
    void CreateQueryEstado();
    void CreateQueryMunicipio();
    void CreateGroups();
    void RefreshPesqForn();
    void RefreshEstado();
    void RefreshMunicipio();

    QString stListaForn;
    QString stListaEstado;
    QString stListaMunicipio;
    std::unique_ptr<TRegistrationDisplay> registrationDisplay_;
};
