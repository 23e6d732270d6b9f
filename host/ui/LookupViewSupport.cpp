/*
 * Builds the filter box, table and buttons that a lookup dialog works with, and joins them up.
 * Typed text goes from the filter box to the filter model, after which a current row is chosen
 * again; key presses pass between box and table through an event filter. Separate helpers run a
 * dialog and afterwards return the activation to the window that had it. The table must have its
 * model before columns are sized or the dialog width is asked for.
 */
#include "host/ui/LookupViewSupport.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include "host/data/TField.h"
#include "host/ui/LookupRowsModel.h"

void SetupLookupView(QTableView *view, const LookupRowsModel *rows)
{
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setAlternatingRowColors(true);
    view->setWordWrap(false);
    // Tab leaves the table for the next control instead of stepping through cells.
    view->setTabKeyNavigation(false);
    view->verticalHeader()->setVisible(false);
    const int rowHeight = view->fontMetrics().height() + 6;
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(rowHeight);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setStretchLastSection(true);
    const int charWidth = view->fontMetrics().averageCharWidth();
    const int checkRoom = rows->checkable() ? 28 : 0;
    for (int c = 0; c < int(rows->columns().size()); ++c) {
        const TField *field = rows->columns()[size_t(c)];
        const int chars = qMax(field->DisplayWidth(), int(field->DisplayLabel().size()));
        // A width of 10 characters at 7 pixels gives 70 + 16 = 86, or 114 in the first column with
        // check marks. The result is held between 40 and 420, so one long field cannot fill the
        // dialog.
        view->setColumnWidth(c, qBound(40, chars * charWidth + 16 + (c == 0 ? checkRoom : 0), 420));
    }
}

void EnsureCurrentRow(QTableView *view)
{
    if (view->currentIndex().isValid() || !view->model() || view->model()->rowCount() == 0)
        return;
    view->setCurrentIndex(view->model()->index(0, 0));
}

void ReturnActivationTo(QWidget *window)
{
    // Once the closed dialog's deactivation has been handled, and only when no window took over.
    QTimer::singleShot(0, window, [guard = QPointer<QWidget>(window)] {
        // The window may be destroyed or hidden before the timer fires, hence the guard and the
        // visibility test.
        if (guard && guard->isVisible() && !QApplication::activeWindow() && !QApplication::activeModalWidget())
            guard->activateWindow();
    });
}

int ExecReturningActivation(QDialog &dialog)
{
    // Must be read before exec, while the earlier window is still the active one. QPointer turns
    // null if that window is destroyed while the dialog runs.
    const QPointer<QWidget> before = QApplication::activeWindow();
    const int result = dialog.exec();
    ReturnActivationTo(before);
    return result;
}

// The filter box is the parent, so the link is deleted with it and no pointer to it has to be
// kept.
LookupKeyLink::LookupKeyLink(QLineEdit *filter, QTableView *view) : QObject(filter), filter_(filter), view_(view)
{
    filter_->installEventFilter(this);
    view_->installEventFilter(this);
}

// Returning true consumes the key; false lets the watched widget handle it as usual.
bool LookupKeyLink::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (watched == filter_) {
        switch (key->key()) {
        case Qt::Key_Down:
        case Qt::Key_Up:
            // Into the list, on the row already current (the first one shown after typing).
            EnsureCurrentRow(view_);
            // Up and Down only move the focus; the key itself is not passed on, so the first press
            // does not skip a row.
            view_->setFocus(Qt::OtherFocusReason);
            return true;
        case Qt::Key_PageDown:
        case Qt::Key_PageUp:
            EnsureCurrentRow(view_);
            view_->setFocus(Qt::OtherFocusReason);
            // Page keys are passed on, so the list scrolls at once. The event comes back through
            // this filter with view_ as the target; it carries no printable text, so it falls
            // through to the view.
            QApplication::sendEvent(view_, event);
            return true;
        default:
            return false;
        }
    }
    if (watched == view_) {
        const QString text = key->text();
        // A blank stays with the view, as do Ctrl and Alt combinations, so shortcuts still work
        // there.
        const bool printable = !text.isEmpty() && text.at(0).isPrint() && text != QLatin1String(" ")
                               && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (printable) {
            filter_->setFocus(Qt::OtherFocusReason);
            // The character that moved the focus is inserted too, so it is not lost; the insertion
            // triggers the filtering.
            filter_->insert(text);
            return true;
        }
    }
    return false;
}

LookupWidgets BuildLookupWidgets(QDialog *dialog, LookupFilterModel *filterModel, const QString &title)
{
    LookupWidgets w;
    dialog->setWindowTitle(title);
    dialog->setAccessibleName(title);
    dialog->setModal(true);

    auto *label = new QLabel(QStringLiteral("&Filtrar:"), dialog);
    label->setObjectName(QStringLiteral("lblFiltro"));
    w.filter = new QLineEdit(dialog);
    w.filter->setObjectName(QStringLiteral("edtFiltro"));
    w.filter->setAccessibleName(QStringLiteral("Filtrar"));
    w.filter->setClearButtonEnabled(true);
    w.filter->setPlaceholderText(QStringLiteral("Digite para filtrar"));
    label->setBuddy(w.filter);
    w.filterRow = new QHBoxLayout;
    w.filterRow->addWidget(label);
    w.filterRow->addWidget(w.filter, 1);

    w.view = new QTableView(dialog);
    w.view->setObjectName(QStringLiteral("grdLista"));
    w.view->setAccessibleName(title);
    w.view->setModel(filterModel);
    SetupLookupView(w.view, filterModel->rows());

    w.buttons = new QDialogButtonBox(dialog);
    w.ok = w.buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    w.ok->setObjectName(QStringLiteral("btnOK"));
    // As the default button, OK answers Enter pressed in the filter box. Cancel gives up
    // autoDefault so that it does not take over that role when focused.
    w.ok->setDefault(true);
    QPushButton *cancel = w.buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancelar"));
    cancel->setAutoDefault(false);

    new LookupKeyLink(w.filter, w.view);
    QTableView *view = w.view;
    QObject::connect(w.filter, &QLineEdit::textChanged, dialog, [filterModel, view](const QString &text) {
        // The row the user was on stays current when the new filter still shows it.
        const int current = filterModel->sourceRow(view->currentIndex().row());
        filterModel->setFilterWords(text);
        const int row = filterModel->proxyRow(current);
        if (row >= 0)
            view->setCurrentIndex(filterModel->index(row, 0));
        EnsureCurrentRow(view);
    });
    QObject::connect(w.buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(w.buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return w;
}

int LookupDialogWidth(const QTableView *view)
{
    int width = 60;
    for (int c = 0; c < view->model()->columnCount(); ++c)
        width += view->columnWidth(c);
    // Columns of 100, 120 and 80 give 360, raised to 420; above 900 the table has to scroll
    // sideways.
    return qBound(420, width, 900);
}
