#pragma once
// The multi-choice lookup: check marks over the rows of a data set, a filter box that narrows
// the rows as the user types, mark all / none (of the rows shown), OK and Cancel.
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TDataSet;
class LookupFilterModel;
class LookupRowsModel;

class TListLookupDialog : public QDialog {
    Q_OBJECT
public:
    // keyList: the keys to show already chosen.
    TListLookupDialog(TDataSet *dataSet, const QString &keyField, const QString &title, const QString &keyList,
                      QWidget *parent = nullptr);

    // The key list of the marked rows.
    QString keyList() const;

    LookupRowsModel *rows() const { return rows_; }
    LookupFilterModel *filterModel() const { return filter_; }
    QLineEdit *filterEdit() const { return edtFiltro_; }
    QTableView *view() const { return grdLista_; }

    // Marks or unmarks the rows the filter shows.
    void markShown(bool checked);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void toggleCurrent();
    void updateCount();
    void reportRefused(const QStringList &keys);

    LookupRowsModel *rows_;
    LookupFilterModel *filter_;
    QLineEdit *edtFiltro_;
    QTableView *grdLista_;
    QLabel *lblContagem_;
    QPushButton *btnOK_;
};
