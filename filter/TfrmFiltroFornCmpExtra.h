#pragma once
// Municipality filter CMP08104 "Filtro Fornecedores para Compras Extras": a state group and a
// municipality group; confirming sets the main screen's qryMunicipio parameters from both groups
// and opens it. Created once, hidden when closed and kept until the main screen frees it.
//
// Handlers throw (EAbort after a message, or any other failure) and let the failure pass to their
// caller; the buttons and radios run them guarded.
#include <QString>

#include "host/screens/TfrmFiltroPadrao.h"


class TADOIBQuery;
class TDataSource;
class TSelectionGroup;

class TfrmFiltroFornCmpExtra : public TfrmFiltroPadrao {
    Q_OBJECT
public:
    explicit TfrmFiltroFornCmpExtra(QWidget *parent = nullptr);
    ~TfrmFiltroFornCmpExtra() override;

    TSelectionGroup *grupoEstado = nullptr;    // grbEstado, rbtTodosEstado, rbtListaEstado, sbtPesqEstado
    TSelectionGroup *grupoMunicipio = nullptr; // grbMunicipio, rbtTodosMunicipio, rbtListaMunicipio, sbtPesqMunicipio
    TButtonFlat *sbtDesfazer = nullptr;        // present on the side panel; no action is bound to it

    TADOIBQuery *qryEstado = nullptr;
    TADOIBQuery *qryMunicipio = nullptr;
    TDataSource *dtsEstado = nullptr;
    TDataSource *dtsMunicipio = nullptr;

    // The key lists of the two groups.
    QString ListaEstado() const { return stListaEstado; }
    QString ListaMunicipio() const { return stListaMunicipio; }

    void FormCreate(QObject *sender) override;
    void FormActivate(QObject *sender) override;
    void FormClose(QObject *sender, TCloseAction &action) override;
    void sbtConfirmaClick(QObject *sender) override;
    void btfSaveOpcClick(QObject *sender) override;
    void btfLoadOpcClick(QObject *sender) override;

    void rbtTodosEstadoClick(QObject *sender);
    void rbtListaEstadoClick(QObject *sender);
    void rbtListaEstadoKeyDown(QObject *sender, int &key, Qt::KeyboardModifiers shift);
    void sbtPesqEstadoClick(QObject *sender);
    void rbtTodosMunicipioClick(QObject *sender);
    void rbtListaMunicipioClick(QObject *sender);
    void rbtListaMunicipioKeyDown(QObject *sender, int &key, Qt::KeyboardModifiers shift);
    void sbtPesqMunicipioClick(QObject *sender);

    // The state group, then the municipality group; stops at the first failing one (EAbort).
    void Validacao();

private:
    void CreateQueryEstado();
    void CreateQueryMunicipio();
    void CreateGroups();
    // The lookups' refresh before each search.
    void RefreshEstado();
    void RefreshMunicipio();

    QString stListaEstado;
    QString stListaMunicipio;
};
