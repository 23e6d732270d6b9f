/*
 * Lets the user pick one record from a filtered list. Rows go from the data set through a row
 * model and a filter model to the view, so positions in the view are filtered positions.
 */
#include "host/ui/TSingleLookupDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

#include "host/data/TDataSet.h"
#include "host/ui/LookupRowsModel.h"
#include "host/ui/LookupViewSupport.h"

TSingleLookupDialog::TSingleLookupDialog(TDataSet *dataSet, const QString &title, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPesquisa"));
    rows_ = new LookupRowsModel(dataSet, QString(), this);
    filter_ = new LookupFilterModel(rows_, this);
    const LookupWidgets w = BuildLookupWidgets(this, filter_, title);
    edtFiltro_ = w.filter;
    grdLista_ = w.view;

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(w.filterRow);
    layout->addWidget(grdLista_, 1);
    layout->addWidget(w.buttons);

    connect(grdLista_, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            accept();
    });

    if (dataSet && dataSet->currentRow() >= 0) {
        // The cursor is a row of the data set, so it is mapped to its filtered position before the
        // view can select it.
        const QModelIndex start = filter_->mapFromSource(rows_->index(dataSet->currentRow(), 0));
        grdLista_->setCurrentIndex(start);
        grdLista_->scrollTo(start, QAbstractItemView::PositionAtCenter);
    }
    EnsureCurrentRow(grdLista_);
    resize(LookupDialogWidth(grdLista_), 420);
    edtFiltro_->setFocus(Qt::OtherFocusReason);
}

int TSingleLookupDialog::chosenRow() const
{
    const QModelIndex current = grdLista_->currentIndex();
    // If a filter leaves record 7 as the first line, view row 0 maps back to 7.
    return current.isValid() ? filter_->mapToSource(current).row() : -1;
}
