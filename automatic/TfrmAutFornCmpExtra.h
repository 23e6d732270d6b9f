#pragma once
// Automatic inclusion and exclusion CMP08103: a supplier group and a municipality group; confirming
// adds (mode "I") or removes (mode "E") every chosen supplier in every chosen municipality in one
// call of the server's Automatica, then has the main screen reload its current municipality.
// Created once, hidden when closed and kept with its choices until the main screen frees it.
//
// Handlers throw (EAbort after a message, or any other failure) and let the failure pass to their
// caller; the buttons and radios run them guarded.
#include <QString>
#include <memory>

#include "host/screens/TfrmRotiGeral.h"

class TADOIBQuery;
class TField;
class TDataSource;
class TRegistrationDisplay;
class TSelectionGroup;

class TfrmAutFornCmpExtra : public TfrmRotiGeral {
    Q_OBJECT
public:
    explicit TfrmAutFornCmpExtra(QWidget *parent = nullptr);
    ~TfrmAutFornCmpExtra() override;

    TSelectionGroup *grupoFornecedor = nullptr; // grbFornecedor, rbtTodosForn, rbtListaForn, sbtPesqForn
    TSelectionGroup *grupoMunicipio = nullptr;  // grbMunicipio, rbtTodosMunicipio, rbtListaMunicipio, sbtPesqMunicipio

    // Beside confirm: the counts the confirm would change, per state, without writing (F8).
    TButtonFlat *sbtSimular = nullptr;

    TADOIBQuery *qryMunicipio = nullptr;
    TADOIBQuery *qryPesqForn = nullptr;
    TDataSource *dtsMunicipio = nullptr;
    TDataSource *dtsPesqForn = nullptr;

    // The mode of this opening: "I" inclusion, "E" exclusion.
    QString Modo() const { return stModo; }
    void setModo(const QString &mode) { stModo = mode; }
    // The key lists of the two groups.
    QString ListaForn() const { return stListaForn; }
    QString ListaMunicipio() const { return stListaMunicipio; }

    void FormCreate(QObject *sender) override;
    void FormActivate(QObject *sender) override;
    void FormClose(QObject *sender, TCloseAction &action) override;
    void sbtConfirmaClick(QObject *sender) override;
    void sbtCancelClick(QObject *sender) override;
    // Validates as the confirm does and shows the server's preview of the same call.
    void sbtSimularClick(QObject *sender);

    void rbtTodosFornClick(QObject *sender);
    void rbtListaFornClick(QObject *sender);
    void rbtListaFornKeyDown(QObject *sender, int &key, Qt::KeyboardModifiers shift);
    void sbtPesqFornClick(QObject *sender);
    void rbtTodosMunicipioClick(QObject *sender);
    void rbtListaMunicipioClick(QObject *sender);
    void rbtListaMunicipioKeyDown(QObject *sender, int &key, Qt::KeyboardModifiers shift);
    void sbtPesqMunicipioClick(QObject *sender);

    void qryPesqFornIDTPIJURFORNGetText(TField *sender, QString &text, bool displayText);
    void qryPesqFornNRINSJURFORNGetText(TField *sender, QString &text, bool displayText);

    // The supplier group, then the municipality group; stops at the first failing one (EAbort).
    void Validacao();

private:
    void CreateQueryMunicipio();
    void CreateQueryPesqForn();
    void CreateGroups();
    void CreateSimular();
    // The lookups' refresh before each search.
    void RefreshMunicipio();
    void RefreshPesqForn();

    QString stListaMunicipio;
    QString stListaForn;
    QString stModo;
    std::unique_ptr<TRegistrationDisplay> registrationDisplay_;
};
