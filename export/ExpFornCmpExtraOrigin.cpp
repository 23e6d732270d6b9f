// The export screen's creation, activation and close, and the origin supplier: its number edit,
// the lookup of origin candidates from the server and the validation against FORNECEDOR.
#include "export/TfrmExpFornCmpExtra.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QRadioButton>

#include "host/core/CheckResultServ.h"
#include "host/core/CheckRoutines.h"
#include "host/core/Registration.h"
#include "host/core/TMessages.h"
#include "host/data/TClientDataSet.h"
#include "host/data/TDataSource.h"
#include "host/net/TNetConnection.h"
#include "host/query/TADOIBQuery.h"
#include "host/core/HandlerGuard.h"
#include "host/ui/HostWindow.h"
#include "host/ui/TBtnPesquisa.h"
#include "host/ui/TButtonFlat.h"
#include <stdexcept>
#include "host/ui/TMaskEdit.h"
#include "host/ui/WaitAnimation.h"
#include "maintenance/FornCmpExtraLink.h"
#include "shared/TSelectionGroup.h"

// The main screen's connection; the export screen opens only from the main screen.
TNetConnection *TfrmExpFornCmpExtra::ServerConnection()
{
    TFornCmpExtraLink *link = FornCmpExtraLink();
    if (!link || !link->ServerConnection())
        throw std::runtime_error("A tela de Fornecedores para Compras Extras não está aberta.");
    return link->ServerConnection();
}

void TfrmExpFornCmpExtra::BindEvents()
{
    connect(medTipoMask, &QLineEdit::textChanged, this, [this] { RunHandler([this] { medTipoMaskChange(medTipoMask); }); });
    medTipoMask->installEventFilter(this);
    btnFornecedor->OnBeforePesq = [this](QObject *sender, bool &proceed) { btnFornecedorBeforePesq(sender, proceed); };
    btnFornecedor->OnAfterPesq = [this](QObject *sender) { btnFornecedorAfterPesq(sender); };
}

void TfrmExpFornCmpExtra::FormCreate(QObject *sender)
{
    TfrmPadrImportExport::FormCreate(sender);
    stListaForn.clear();
    stListaMunicipio.clear();
}

void TfrmExpFornCmpExtra::FormActivate(QObject *)
{
    repaint();
    sbtImportExport->setGlyph(ExportGlyph());
}

void TfrmExpFornCmpExtra::FormClose(QObject *sender, TCloseAction &action)
{
    TfrmPadrImportExport::FormClose(sender, action);
}

// Enter and exit as the screen's active control: a window losing or regaining the activation (a
// message box, the lookup over the screen) neither leaves nor enters the edit.
bool TfrmExpFornCmpExtra::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == medTipoMask && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        const bool windowChange = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
        if (event->type() == QEvent::FocusIn && !editEntered_) {
            editEntered_ = true;
            RunHandler([this] { medTipoMaskEnter(medTipoMask); });
        } else if (event->type() == QEvent::FocusOut && !windowChange && isVisible()) {
            QWidget *next = QApplication::focusWidget();
            if (next && next != medTipoMask && next->window() == this) {
                editEntered_ = false;
                // The edit finishes its own leaving first (it drops its selection), so that a
                // refusal can put the focus back with the whole text selected.
                static_cast<QObject *>(medTipoMask)->event(event);
                RunHandler([this] { medTipoMaskExit(medTipoMask); });
                return true;
            }
        }
    }
    return TfrmPadrImportExport::eventFilter(watched, event);
}

void TfrmExpFornCmpExtra::medTipoMaskEnter(QObject *)
{
    medTipoMask->setEditMask(QString());
    if (selectOnEnter_) {
        selectOnEnter_ = false;
        medTipoMask->selectAll();
    }
}

void TfrmExpFornCmpExtra::medTipoMaskChange(QObject *)
{
    edtRazSocForn->clear();
    // The destination list is kept: "Todos" of that group does not empty it.
    grupoForn->rbtTodos()->setChecked(true);
}

void TfrmExpFornCmpExtra::medTipoMaskExit(QObject *)
{
    Vd_MedTipoMask(true);
}

void TfrmExpFornCmpExtra::Vd_MedTipoMask(bool emptyIsError)
{
    const bool empty = EmptyString(medTipoMask->Text());
    QString number;
    QString type;
    if (!empty) {
        // Typed with punctuation, blanks or lower case: Ajusta_Inscricao takes the bare form
        // (BareRegistrationNumber) for a CPF or CNPJ, which the type's mask then lays out; a
        // number of the free form keeps what was typed, trimmed.
        number = medTipoMask->Text();
        type = Ajusta_Inscricao(number);
        medTipoMask->setEditMask(PictPess(type));
        medTipoMask->SetText(number);
        number = medTipoMask->Text();
    }
    try {
        if (empty) {
            if (!emptyIsError)
                return;
            MensErro(msgPadrao->Msg(QStringLiteral("Insc_Vazio")), true);
        }
        qryFornecedor->Close();
        qryFornecedor->ParamByName(QStringLiteral("P_NRINSJURFORN"))->setAsString(number);
        qryFornecedor->ParamByName(QStringLiteral("P_TNRINSJURFORN"))->setAsString(QString());
        qryFornecedor->ParamByName(QStringLiteral("P_IDTPIJURFORN"))->setAsString(type);
        qryFornecedor->ParamByName(QStringLiteral("P_TIDTPIJURFORN"))->setAsString(QString());
        qryFornecedor->Open();
        if (qryFornecedor->IsEmpty())
            MensErro(msgPadrao->Msg(QStringLiteral("Insc_NCad")), true);
        qryFornecedor->First();
        ShowName(qryFornecedor->FieldByName(QStringLiteral("NMRAZSOCFORN"))->AsString());
    } catch (...) {
        // After the message: back to the edit with its whole text selected.
        selectOnEnter_ = true;
        medTipoMask->setFocus(Qt::OtherFocusReason);
        if (medTipoMask->hasFocus() && editEntered_) {
            selectOnEnter_ = false;
            medTipoMask->selectAll();
        }
        throw;
    }
}

void TfrmExpFornCmpExtra::btnFornecedorBeforePesq(QObject *, bool &)
{
    try {
        ActiveShowAvi(MainForm(), saRecebendo);
        const QVariant result =
            ServerConnection()->AppServer().Call(QStringLiteral("GetInscrOrigem"), QString(), QStringLiteral("T"));
        cdsInscricaoOrigem->setData(CheckResultServ(result, true, 0));
        DeactiveShowAvi();
    } catch (...) {
        DeactiveShowAvi();
        throw;
    }
}

void TfrmExpFornCmpExtra::btnFornecedorAfterPesq(QObject *)
{
    medTipoMask->SetText(cdsInscricaoOrigem->FieldByName(QStringLiteral("NRINSJURFORN"))->AsString());
    ShowName(cdsInscricaoOrigem->FieldByName(QStringLiteral("NMRAZSOCFORN"))->AsString());
}

void TfrmExpFornCmpExtra::ShowName(const QString &name)
{
    edtRazSocForn->setText(name);
    edtRazSocForn->setCursorPosition(0); // a long name shows from its start
}

QString TfrmExpFornCmpExtra::OrigemCode() const
{
    if (!qryFornecedor->Active() || qryFornecedor->IsEmpty())
        return QString();
    return qryFornecedor->FieldByName(QStringLiteral("CDFORNECED"))->AsString();
}
