// Grid interaction: the read-only municipality list, the keys between the grids, the navigator
// and label that follow the focused grid, the registration number column and its lookup, find.
#include "maintenance/TfrmFornCmpExtra.h"

#include "host/core/CheckRoutines.h"
#include "host/core/EAbort.h"
#include "host/core/TMessages.h"
#include "host/data/TClientDataSet.h"
#include "host/data/TDataSource.h"
#include "host/query/TADOIBQuery.h"
#include "host/ui/Lookups.h"
#include "host/core/ModalInteraction.h"
#include "host/widgets/TDBGrid.h"
#include "host/widgets/TDBNavigator.h"
#include "host/widgets/TDBText.h"

#include <QAction>
#include <QApplication>

// Throwing from a before-event stops the operation before the list changes; this and the next two
// handlers are what keep the municipality list read-only.
void TfrmFornCmpExtra::qryMunicipioBeforeInsert(TDataSet *)
{
    throw EAbort();
}

void TfrmFornCmpExtra::qryMunicipioBeforeEdit(TDataSet *)
{
    throw EAbort();
}

void TfrmFornCmpExtra::qryMunicipioBeforeDelete(TDataSet *)
{
    throw EAbort();
}

// Replaces the typed character with a null one, so typing gives the municipality grid nothing to
// enter in a cell.
void TfrmFornCmpExtra::dbgMunicipioKeyPress(QObject *, QChar &key)
{
    key = QChar();
}

void TfrmFornCmpExtra::dbgMunicipioKeyDown(QObject *, int &key, Qt::KeyboardModifiers shift)
{
    // testFlag lets other modifiers be held along with Alt. The key is zeroed before the focus
    // moves, so that it does not also page through this list. Alt+PageUp in dbgPadraoKeyDown is
    // the way back.
    if (shift.testFlag(Qt::AltModifier) && key == Qt::Key_PageDown) {
        key = 0;
        dbgPadrao->setFocus(Qt::OtherFocusReason);
    }
}

void TfrmFornCmpExtra::dbgPadraoKeyDown(QObject *sender, int &key, Qt::KeyboardModifiers shift)
{
    // The grid's keys that stand for a command do nothing while that command is disabled.
    const struct {
        int key;
        Qt::KeyboardModifiers shift;
        // The menu item stands for the command's state: Padrao_Ferramenta sets it from the focused
        // grid and the data set states.
        const QAction *command;
    } shortCuts[] = {
        {Qt::Key_F5, Qt::NoModifier, mnuVerificar},
        {Qt::Key_F, Qt::ControlModifier, mnuProcurar},
        {Qt::Key_Insert, Qt::NoModifier, mnuIncluir},
        {Qt::Key_Delete, Qt::ControlModifier, mnuExcluir},
    };
    // Down on the last row appends one: an insert as well.
    const bool appends = key == Qt::Key_Down && shift == Qt::NoModifier
                         && cdsFornCmpExtra->State() == TDataSetState::dsBrowse
                         && cdsFornCmpExtra->currentRow() == cdsFornCmpExtra->RecordCount() - 1;
    bool disabled = appends && !mnuIncluir->isEnabled();
    // Modifiers must match exactly here, so Ctrl+F is held back while mnuProcurar is disabled but
    // Ctrl+Shift+F is not.
    for (const auto &shortCut : shortCuts)
        disabled = disabled || (key == shortCut.key && shift == shortCut.shift && !shortCut.command->isEnabled());
    // This has to come before the inherited handler is called, which would otherwise still receive
    // the key.
    if (disabled) {
        key = 0;
        return;
    }
    // In the number cell of a new row, F9 opens the supplier lookup (as F9 opens lookups elsewhere),
    // and Enter takes the typed number and validates it as leaving the column does.
    if (cdsFornCmpExtra->State() == TDataSetState::dsInsert && NumberColumnSelected() && shift == Qt::NoModifier) {
        // The key is cleared before the lookup opens, and the return keeps the inherited handler
        // from running for it.
        if (key == Qt::Key_F9) {
            key = 0;
            dbgPadraoEditButtonClick(sender);
            return;
        }
        // UpdateRecord comes first so that the text still in the cell editor is in the field when
        // Vd_CdForn looks at it. The key is left as it is and goes on to the inherited handler.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && dbgPadrao->EditorMode()) {
            cdsFornCmpExtra->UpdateRecord();
            Vd_CdForn(false);
        }
    }
    // The grid's own Ctrl+Delete would ask without naming the row.
    if (key == Qt::Key_Delete && shift == Qt::ControlModifier) {
        key = 0;
        sbtExcluirClick(sender);
        return;
    }
    // Only keys that were not consumed above get here. The key is passed by reference, so the
    // tests below see whatever value the inherited handler leaves in it.
    TfrmPadraoGrid::dbgPadraoKeyDown(sender, key, shift);
    if (shift.testFlag(Qt::AltModifier) && key == Qt::Key_PageUp) {
        key = 0;
        dbgMunicipio->setFocus(Qt::OtherFocusReason);
    }
    // Deleting in the number cell of a new row makes the names shown beside it out of date, as
    // they belonged to the earlier number; both are emptied.
    if (cdsFornCmpExtra->State() == TDataSetState::dsInsert && NumberColumnSelected()
        && (key == Qt::Key_Delete || key == Qt::Key_Backspace)) {
        cdsFornCmpExtra->FieldByName(QStringLiteral("NMRAZSOCFORN"))->setAsString(QString());
        cdsFornCmpExtra->FieldByName(QStringLiteral("NMFANTFORN"))->setAsString(QString());
    }
}

// Points the shared navigator at the municipality list and swaps the label beside it.
// Padrao_Ferramenta finds the focused grid through ActiveControl, so it needs no argument.
// dbgPadraoEnter is the mirror image.
void TfrmFornCmpExtra::dbgMunicipioEnter(QObject *)
{
    Padrao_Ferramenta();
    dbnPadrao->setDataSource(dtsMunicipio);
    dbtForn->setVisible(false);
    dbtNome->setVisible(true);
}

void TfrmFornCmpExtra::dbgPadraoEnter(QObject *)
{
    Padrao_Ferramenta();
    dbnPadrao->setDataSource(dtsPadrao);
    dbtForn->setVisible(true);
    dbtNome->setVisible(false);
}

// Gate for the column, lookup and key handlers, which apply to the registration number only. With
// no selected field the answer is false.
bool TfrmFornCmpExtra::NumberColumnSelected() const
{
    const TField *field = dbgPadrao->SelectedField();
    return field && field->FieldName().compare(QLatin1String("NRINSJURFORN"), Qt::CaseInsensitive) == 0;
}

void TfrmFornCmpExtra::dbgPadraoColEnter(QObject *)
{
    if (NumberColumnSelected())
        cdsFornCmpExtra->FieldByName(QStringLiteral("NRINSJURFORN"))->setEditMask(QString());
}

// Runs while the number column is still the selected one, which is why the same test works for
// leaving as for entering.
void TfrmFornCmpExtra::dbgPadraoColExit(QObject *)
{
    if (NumberColumnSelected())
        Vd_CdForn(false);
}

// Lets the user pick a supplier from a list and copies it into the current row. Nothing in the row
// is touched until a choice has been made, so giving up the search leaves it as it was.
void TfrmFornCmpExtra::dbgPadraoEditButtonClick(QObject *)
{
    if (!NumberColumnSelected())
        return;
    // The query is closed and opened again on each call so that it runs with the parameters set
    // here; the number parameter is cleared because the search is not for one given number.
    qryPesqFornecedor->Close();
    qryPesqFornecedor->ParamByName(QStringLiteral("P_NRINSJURFORN"))->Clear();
    qryPesqFornecedor->ParamByName(QStringLiteral("P_TNRINSJURFORN"))->setAsString(QStringLiteral("T"));
    qryPesqFornecedor->Open();
    if (qryPesqFornecedor->IsEmpty())
        MensErro(msgPadrao->Msg(QStringLiteral("N_H_For")), true);
    const QString text = msgPadrao->Msg(QStringLiteral("PesqForn")) + QLatin1Char('|')
                         + msgPadrao->Msg(QStringLiteral("N_H_For"));
    if (!Pesquisar_Plus(dtsPesqForn, text, false, true))
        return;
    cdsFornCmpExtra->Edit();
    // Both data sets use the same field names, so one name serves for reading and writing. The
    // values travel as text.
    for (const char *name : {"NRINSJURFORN", "NMRAZSOCFORN", "NMFANTFORN", "CDFORNECED"}) {
        const QString fieldName = QString::fromLatin1(name);
        cdsFornCmpExtra->FieldByName(fieldName)->setAsString(qryPesqFornecedor->FieldByName(fieldName)->AsString());
    }
    TField *type = cdsFornCmpExtra->FieldByName(QStringLiteral("IDTPIJURFORN"));
    // A type already present in the row is kept; the lookup only fills an empty one.
    if (EmptyString(type->AsString()))
        type->setAsString(qryPesqFornecedor->FieldByName(QStringLiteral("IDTPIJURFORN"))->AsString());
}

void TfrmFornCmpExtra::sbtProcurarClick(QObject *sender)
{
    // ActiveControl also covers the case where the focus is on a child of the grid, such as its
    // cell editor, or where the application's focus is elsewhere but this screen remembers the
    // grid.
    if (QApplication::focusWidget() == dbgMunicipio || ActiveControl() == dbgMunicipio) {
        if (dtsMunicipio->DataSet() && dtsMunicipio->DataSet()->Active())
            Procura(dtsMunicipio->DataSet());
        return;
    }
    TfrmPadraoGrid::sbtProcurarClick(sender);
}

void TfrmFornCmpExtra::sbtExcluirClick(QObject *)
{
    // A row still being inserted or edited cannot be deleted from here; it has to be confirmed or
    // cancelled first.
    if (!cdsFornCmpExtra->Active() || cdsFornCmpExtra->IsEmpty() || cdsFornCmpExtra->State() != TDataSetState::dsBrowse)
        return;
    const QString row = cdsFornCmpExtra->FieldByName(QStringLiteral("NRINSJURFORN"))->DisplayText()
                        + QStringLiteral(" – ")
                        + cdsFornCmpExtra->FieldByName(QStringLiteral("NMRAZSOCFORN"))->AsString();
    const QString question = msgPadrao->Msg(QStringLiteral("Excl")) + QStringLiteral("\n\n") + row;
    if (Interaction().message(TMsgDlgType::mtConfirmation, question) == TModalResult::mrYes)
        cdsFornCmpExtra->Delete();
}
