/*
 * Searches the rows of a data set for a text and moves the data set to the hit. The dialog only
 * gathers the choices; FindRecord does the search without moving anything, and findNext then sets
 * the record number. The data set's current row is the only search position kept, so pressing the
 * button again goes on from the last hit, or from wherever the user has moved meanwhile.
 */
#include "host/ui/TFindDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "host/data/TDataSet.h"
#include "host/ui/LookupRowsModel.h"
#include "host/core/ModalInteraction.h"

namespace {

// Expects folded to have been through FoldForSearch already; only the cell text is folded here, so
// the search text is folded once and not for each cell.
bool matches(const TDataSet *dataSet, int row, const TField *field, const QString &folded, bool anyPart)
{
    const QString cell = FoldForSearch(dataSet->displayTextAt(row, field));
    return anyPart ? cell.contains(folded) : cell.startsWith(folded);
}

} // namespace

int FindRecord(const TDataSet *dataSet, const TField *field, const QString &text, bool anyPart, int startRow)
{
    if (!dataSet || !dataSet->Active() || text.isEmpty())
        return -1;
    const QString folded = FoldForSearch(text);
    const int count = dataSet->RecordCount();
    for (int step = 1; step <= count; ++step) {
        // The start row is tested last, so a lone match is found again from itself. With 5 rows
        // and startRow 3 the order is 4, 0, 1, 2, 3; with -1 it is 0 to 4. An empty data set never
        // enters the loop, so there is no division by zero.
        const int row = ((startRow < 0 ? -1 : startRow) + step) % count;
        if (field) {
            if (matches(dataSet, row, field, folded, anyPart))
                return row;
            continue;
        }
        for (const TField *f : dataSet->Fields())
            if (f->Visible() && matches(dataSet, row, f, folded, anyPart))
                return row;
    }
    return -1;
}

TFindDialog::TFindDialog(TDataSet *dataSet, const QString &title, QWidget *parent)
    : QDialog(parent), dataSet_(dataSet)
{
    setObjectName(QStringLiteral("frmProcura"));
    setWindowTitle(title);
    setAccessibleName(title);
    setModal(true);

    edtTexto_ = new QLineEdit(this);
    edtTexto_->setObjectName(QStringLiteral("edtTexto"));
    edtTexto_->setAccessibleName(QStringLiteral("Texto a procurar"));
    cbxCampo_ = new QComboBox(this);
    cbxCampo_->setObjectName(QStringLiteral("cbxCampo"));
    cbxCampo_->setAccessibleName(QStringLiteral("Campo"));
    // The item data is what findNext reads back: a field's Index(), or -1 for all visible fields.
    // The list is filled once, so the indexes must stay valid while the dialog is open.
    cbxCampo_->addItem(QStringLiteral("Todos os campos"), -1);
    if (dataSet_)
        for (const TField *field : dataSet_->Fields())
            if (field->Visible())
                cbxCampo_->addItem(field->DisplayLabel(), field->Index());
    chkQualquerParte_ = new QCheckBox(QStringLiteral("&Qualquer parte do campo"), this);
    chkQualquerParte_->setObjectName(QStringLiteral("chkQualquerParte"));
    chkQualquerParte_->setChecked(true);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Texto:"), edtTexto_);
    form->addRow(QStringLiteral("&Campo:"), cbxCampo_);
    form->addRow(QString(), chkQualquerParte_);

    auto *buttons = new QDialogButtonBox(this);
    // One word for find: the menu item, this title and this button say "Procurar".
    btnLocalizar_ = buttons->addButton(QStringLiteral("&Procurar"), QDialogButtonBox::ActionRole);
    btnLocalizar_->setObjectName(QStringLiteral("btnLocalizar"));
    btnLocalizar_->setDefault(true);
    QPushButton *close = buttons->addButton(QStringLiteral("Fechar"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnFechar"));
    // Otherwise this button would take over as the default when it gets the focus, and Enter would
    // close the dialog.
    close->setAutoDefault(false);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(btnLocalizar_, &QPushButton::clicked, this, [this] { findNext(); });
    // Closing by this button reports Accepted once any search has succeeded, so the caller can
    // tell from the result that the record may have moved.
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { foundAny_ ? accept() : reject(); });
    connect(edtTexto_, &QLineEdit::textChanged, this,
            [this](const QString &text) { btnLocalizar_->setEnabled(!text.isEmpty()); });
    // textChanged does not fire for the initial empty text, so the starting state is set by hand.
    btnLocalizar_->setEnabled(false);
    resize(380, sizeHint().height());
    edtTexto_->setFocus(Qt::OtherFocusReason);
}

bool TFindDialog::findNext()
{
    if (!dataSet_ || edtTexto_->text().isEmpty())
        return false;
    const int fieldIndex = cbxCampo_->currentData().toInt();
    const TField *field = fieldIndex >= 0 ? dataSet_->Fields()[size_t(fieldIndex)] : nullptr;
    const int row = FindRecord(dataSet_, field, edtTexto_->text(), chkQualquerParte_->isChecked(),
                               dataSet_->currentRow());
    if (row < 0) {
        Interaction().message(TMsgDlgType::mtInformation,
                              QStringLiteral("Nenhum registro contém \"%1\".").arg(edtTexto_->text()));
        return false;
    }
    // FindRecord returns a 0-based row and setRecNo takes a 1-based number: row 4 becomes record
    // 5. This move also makes the next search start after the hit.
    dataSet_->setRecNo(row + 1);
    foundAny_ = true;
    return true;
}
