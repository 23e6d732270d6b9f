#pragma once
// The edit dialog of a report definition: title, query texts per dialect, declared parameters,
// columns and groups. Saving first checks the definition as the loader does and runs its query
// with every declared parameter "T"; when either fails the message says why, the dialog stays
// open and the file on disk is the previous one.
#include <QDialog>
#include <functional>

#include "host/report/ReportDefinition.h"

class QLineEdit;
class QPlainTextEdit;
class QTableWidget;
class QPushButton;
struct TReportRun;

class TReportEditDialog : public QDialog {
    Q_OBJECT
public:
    // askTitle asks for a new title (the run's "NovoCaption"/"NovoPrompt"); false on cancel.
    TReportEditDialog(const TReportDefinition &definition, const QString &path, const QString &connectionName,
                      std::function<bool(QString &title)> askTitle, QWidget *parent = nullptr);

    // The definition as the controls hold it.
    TReportDefinition Edited() const;
    // Checks, runs the query with every parameter "T" and saves; throws EReportError (the file is
    // then unchanged).
    void ValidateAndSave();

    QLineEdit *edtTitulo = nullptr;
    QPushButton *btnNovoTitulo = nullptr;
    QPlainTextEdit *memSql = nullptr;
    QPlainTextEdit *memSqlOracle = nullptr;
    QPlainTextEdit *memSqlMssql = nullptr;
    QPlainTextEdit *memSqlIb = nullptr;
    QLineEdit *edtParametros = nullptr;
    QTableWidget *grdColunas = nullptr;
    QTableWidget *grdGrupos = nullptr;
    QPushButton *btnSalvar = nullptr;
    QPushButton *btnCancelar = nullptr;

private:
    void fill();
    void save();

    TReportDefinition original_;
    QString path_;
    QString connectionName_;
    std::function<bool(QString &)> askTitle_;
};

// The Edit action: opens the dialog over the definition of run's code (asking a title and starting
// a new definition when there is no file yet).
void EditReportDefinition(const TReportRun &run);
