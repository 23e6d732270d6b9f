/*
 * Lets the user mark several rows of a data set and returns their keys as one list. The marks live
 * in the source model rows_, while the view shows it through filter_, so narrowing the text hides
 * rows without touching their marks. View rows and source rows therefore differ, and each access
 * to a mark first maps the row back to the source. Changes to marks or filter text end in
 * updateCount, which refreshes the label.
 */
#include "host/ui/TListLookupDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "host/data/TDataSet.h"
#include "host/keys/KeyList.h"
#include "host/ui/LookupRowsModel.h"
#include "host/ui/LookupViewSupport.h"
#include "host/core/ModalInteraction.h"

namespace {

QPushButton *namedButton(const QString &caption, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    // Keeps Enter from pressing a mark button, which QDialog could otherwise choose as its
    // default.
    button->setAutoDefault(false);
    return button;
}

} // namespace

TListLookupDialog::TListLookupDialog(TDataSet *dataSet, const QString &keyField, const QString &title,
                                     const QString &keyList, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPesquisaLista"));
    rows_ = new LookupRowsModel(dataSet, keyField, this);
    // The list comes from a selection group whose text a person may have edited: what reads as
    // quoted keys shows chosen, the rest is left out.
    const QStringList chosen = ParseKeyList(keyList, KeyListReading{0, true});
    // The set drops repeated keys. This runs before the signals are connected because their
    // handlers use the label created further down.
    rows_->checkKeys(QSet<QString>(chosen.begin(), chosen.end()));
    filter_ = new LookupFilterModel(rows_, this);

    const LookupWidgets w = BuildLookupWidgets(this, filter_, title);
    edtFiltro_ = w.filter;
    grdLista_ = w.view;
    btnOK_ = w.ok;
    // Lets eventFilter see the table's keys before the table handles them.
    grdLista_->installEventFilter(this);

    lblContagem_ = new QLabel(this);
    lblContagem_->setObjectName(QStringLiteral("lblContagem"));

    QPushButton *btnTodos = namedButton(QStringLiteral("Marcar &todos"), QStringLiteral("btnMarcarTodos"), this);
    QPushButton *btnNenhum = namedButton(QStringLiteral("&Desmarcar todos"), QStringLiteral("btnDesmarcarTodos"), this);
    auto *markRow = new QHBoxLayout;
    markRow->addWidget(btnTodos);
    markRow->addWidget(btnNenhum);
    markRow->addStretch(1);
    markRow->addWidget(lblContagem_);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(w.filterRow);
    layout->addWidget(grdLista_, 1);
    layout->addLayout(markRow);
    layout->addWidget(w.buttons);

    // Slots run in the order they were connected, and updateCount reads the filter's row count, so
    // whatever applies the text to the filter has to be connected earlier.
    connect(edtFiltro_, &QLineEdit::textChanged, this, [this] { updateCount(); });
    connect(btnTodos, &QPushButton::clicked, this, [this] { markShown(true); });
    connect(btnNenhum, &QPushButton::clicked, this, [this] { markShown(false); });
    connect(grdLista_, &QTableView::doubleClicked, this, [this](const QModelIndex &) { toggleCurrent(); });
    connect(rows_, &LookupRowsModel::checkedCountChanged, this, [this] { updateCount(); });
    connect(rows_, &LookupRowsModel::keyRefused, this, [this](const QString &key) { reportRefused({key}); });

    // Start on the first chosen row, so the user sees what is already in the list.
    for (int r = 0; r < filter_->rowCount(); ++r)
        if (rows_->isChecked(filter_->sourceRow(r))) {
            // r is a row of the filtered view, as the view expects; only the test for the mark
            // uses the source row.
            grdLista_->setCurrentIndex(filter_->index(r, 0));
            grdLista_->scrollTo(filter_->index(r, 0), QAbstractItemView::PositionAtCenter);
            break;
        }
    EnsureCurrentRow(grdLista_);
    // The marks set above came before the connections, so the first count is written by hand.
    updateCount();

    resize(LookupDialogWidth(grdLista_), 460);
    edtFiltro_->setFocus(Qt::OtherFocusReason);
}

// Reads the source model and not the filtered view, so marked rows that the filter hides are
// included.
QString TListLookupDialog::keyList() const
{
    return BuildKeyList(rows_->checkedKeys());
}

// Collects the source rows first and changes them in a single call. The refused keys come back
// together and give one message, where keyRefused would report them one at a time.
void TListLookupDialog::markShown(bool checked)
{
    std::vector<int> shown;
    shown.reserve(size_t(filter_->rowCount()));
    for (int r = 0; r < filter_->rowCount(); ++r)
        shown.push_back(filter_->sourceRow(r));
    const QStringList refused = rows_->setCheckedRows(shown, checked);
    if (!refused.isEmpty())
        reportRefused(refused);
}

void TListLookupDialog::toggleCurrent()
{
    const QModelIndex current = grdLista_->currentIndex();
    if (!current.isValid())
        return;
    // The current index belongs to the filter. If it shows only source rows 4 and 9, the second
    // visible row is source row 9.
    const int row = filter_->mapToSource(current).row();
    rows_->setChecked(row, !rows_->isChecked(row));
}

// The marked count covers the whole source, so it can exceed the number of rows shown. Numbers use
// Brazilian grouping: 1500 appears as 1.500.
void TListLookupDialog::updateCount()
{
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    lblContagem_->setText(QStringLiteral("%1 marcado(s); %2 de %3 mostrado(s)")
                              .arg(br.toString(rows_->checkedCount()), br.toString(filter_->rowCount()),
                                   br.toString(rows_->rowCount())));
}

// keys must not be empty, since the first one is quoted in either message; markShown checks this
// before calling.
void TListLookupDialog::reportRefused(const QStringList &keys)
{
    const QString text = keys.size() == 1
        ? QStringLiteral("A chave %1 contém aspas ou vírgula e não pode ser escolhida.").arg(keys.first())
        : QStringLiteral("%1 chaves contêm aspas ou vírgula e não podem ser escolhidas (a primeira: %2).")
              .arg(keys.size()).arg(keys.first());
    Interaction().message(TMsgDlgType::mtWarning, text);
}

bool TListLookupDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grdLista_ && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Shift+Space also toggles, while combinations with Ctrl or Alt go on to the table.
        // Returning true keeps the table from handling the same Space again, which could undo the
        // toggle.
        if (key->key() == Qt::Key_Space && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            toggleCurrent();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
