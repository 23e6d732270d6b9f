#pragma once
// What the lookup dialogs share: the view set up for many rows, and the keyboard link between
// the filter box and the view (arrows in the box move in the view, typing in the view filters).
#include <QObject>

class QDialog;
class QDialogButtonBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QTableView;
class LookupFilterModel;
class LookupRowsModel;

// The parts every lookup dialog has: filter box (with its label), the view, OK and Cancel.
struct LookupWidgets {
    QHBoxLayout *filterRow = nullptr;
    QLineEdit *filter = nullptr;
    QTableView *view = nullptr;
    QDialogButtonBox *buttons = nullptr;
    QPushButton *ok = nullptr;
};

// Builds them on dialog over filterModel: typing narrows the rows, OK accepts, Cancel rejects,
// the filter box and the view share the keyboard (LookupKeyLink).
LookupWidgets BuildLookupWidgets(QDialog *dialog, LookupFilterModel *filterModel, const QString &title);

// Width for a dialog whose view shows every column.
int LookupDialogWidth(const QTableView *view);

// Fixed row heights, column widths from the fields' display widths, row selection.
void SetupLookupView(QTableView *view, const LookupRowsModel *rows);

// Makes the view's current row the first one shown when it has none.
void EnsureCurrentRow(QTableView *view);

// Runs a modal dialog and then gives the activation back to the window that was active before it.
// Without a window manager (a bare X server) nothing else would, and the keyboard would reach no
// window until the user clicked one; with one, this is what it does anyway.
int ExecReturningActivation(QDialog &dialog);
// Activates window again, once the events of the moment are handled, when it is still shown and no
// other window has become active (the window a closed dialog came from).
void ReturnActivationTo(QWidget *window);

class LookupKeyLink : public QObject {
    Q_OBJECT
public:
    LookupKeyLink(QLineEdit *filter, QTableView *view);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *filter_;
    QTableView *view_;
};
