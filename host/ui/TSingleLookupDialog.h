#pragma once
// The single-choice lookup: the rows of a data set with a filter box; Enter, double-click or OK
// chooses the current row, which then becomes the data set's current row.
#include <QDialog>

class QLineEdit;
class QTableView;
class TDataSet;
class LookupFilterModel;
class LookupRowsModel;

class TSingleLookupDialog : public QDialog {
    Q_OBJECT
public:
    TSingleLookupDialog(TDataSet *dataSet, const QString &title, QWidget *parent = nullptr);

    // The chosen record (0-based), -1 when none is current.
    int chosenRow() const;

    QLineEdit *filterEdit() const { return edtFiltro_; }
    QTableView *view() const { return grdLista_; }

private:
    LookupRowsModel *rows_;
    LookupFilterModel *filter_;
    QLineEdit *edtFiltro_;
    QTableView *grdLista_;
};
