// The history screen's handlers: the filters, the pages of batches and pairs, and the undo of a
// batch, every call through the main screen's connection under the wait animation.
#include "history/TfrmHistFornCmpExtra.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <stdexcept>

#include "host/core/CheckResultServ.h"
#include "host/core/CheckRoutines.h"
#include "host/core/ModalInteraction.h"
#include "host/core/TMessages.h"
#include "host/data/TClientDataSet.h"
#include "host/net/TNetConnection.h"
#include "host/packet/PacketCodec.h"
#include "host/ui/HostWindow.h"
#include "host/ui/TButtonFlat.h"
#include "host/ui/WaitAnimation.h"
#include "maintenance/FornCmpExtraLink.h"

namespace {

// A date typed as dd/mm/aaaa as the server takes it (yyyy-MM-dd); empty stays empty (no limit).
QString serverDate(const QString &typed, TMessages *messages)
{
    // Trimming comes first, so a filter holding only blanks also means no limit.
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return {};
    // The parse checks the calendar too: 31 February has the right shape but gives an invalid date
    // and so the error message.
    const QDate date = QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
    if (!date.isValid())
        MensErro(messages->Msg(QStringLiteral("Data_Invalida")), true);
    return date.toString(Qt::ISODate);
}

// Reads the stored value, not the display text LoteGetText builds, so comparisons and server
// arguments do not depend on captions or local time.
QString valueOf(TDataSet *set, const char *field)
{
    return set->FieldByName(QString::fromLatin1(field))->AsString();
}

} // namespace

void TfrmHistFornCmpExtra::FormCreate(QObject *sender)
{
    TfrmPadraoDialogo::FormCreate(sender);
}

void TfrmHistFornCmpExtra::FormClose(QObject *, TCloseAction &action)
{
    // Created anew at every opening.
    action = TCloseAction::caFree;
}

void TfrmHistFornCmpExtra::sbtFecharClick(QObject *)
{
    close();
}

QStringList TfrmHistFornCmpExtra::Filtros() const
{
    // The key is country, state and code run together, 4 + 2 + 4 = 10 characters: 1058SP0001 is
    // 1058, SP and 0001. Upper-casing lets sp pass as SP.
    const QString municipio = edtMunicipio->text().trimmed().toUpper();
    if (!municipio.isEmpty() && municipio.size() != 10)
        MensErro(msgPadrao->Msg(QStringLiteral("Municipio_Invalido")), true);
    // The first five arguments of GetLotes, in fixed order. The braces evaluate left to right, so
    // a wrong start date is reported before a wrong end date.
    return {serverDate(edtDataIni->text(), msgPadrao), serverDate(edtDataFim->text(), msgPadrao),
            edtUsuario->text().trimmed(), municipio, edtFornecedor->text().trimmed()};
}

// The message key does more than pick the text: Desfazendo also selects the update animation and
// the long timeout, so renaming it means changing both tests here.
QVariant TfrmHistFornCmpExtra::Chama(const QString &msgKey, const QString &method, const QStringList &args)
{
    TFornCmpExtraLink *principal = FornCmpExtraLink();
    if (!principal)
        throw std::runtime_error("A tela Fornecedores para Compras Extras não está aberta.");
    try {
        ActiveShowAvi(MainForm(), msgKey == QLatin1String("Desfazendo") ? saAtualizando : saRecebendo,
                      msgPadrao->Msg(msgKey));
        QVariant result;
        TAppServer server = principal->ServerConnection()->AppServer();
        // An undo of a large batch runs as long as the bulk change it reverts.
        if (msgKey == QLatin1String("Desfazendo"))
            server = server.WithTimeout(kBulkCallTimeoutSeconds);
        // One case per argument count in use: 1 for DesfazerLote, 3 for GetParesLote, 7 for
        // GetLotes (five filters, cursor, page size). A call with another count needs its own
        // case.
        switch (args.size()) {
        case 1: result = server.Call(method, args[0]); break;
        case 3: result = server.Call(method, args[0], args[1], args[2]); break;
        case 7: result = server.Call(method, args[0], args[1], args[2], args[3], args[4], args[5], args[6]); break;
        default: throw std::logic_error("unexpected argument count");
        }
        // Checked inside the try, so a throw from the check also takes the animation down.
        const QVariant payload = CheckResultServ(result, true, 0);
        DeactiveShowAvi();
        return payload;
    } catch (...) {
        DeactiveShowAvi();
        throw;
    }
}

void TfrmHistFornCmpExtra::CarregaLotes(bool append)
{
    QStringList args = Filtros();
    // The next page is requested by the number of the last batch listed, taken from the first
    // column, so NRLOTE has to stay first in the packet. A first page sends an empty cursor.
    args << (append ? lotes_.rows.empty() ? QString() : *lotes_.rows.back().values[0] : QString())
         << QString::number(kPaginaLotes);
    const DataPacket page = readPacket(Chama(QStringLiteral("Recebendo"), QStringLiteral("GetLotes"), args).toString());
    // Only a full page suggests more. When the total is an exact multiple of kPaginaLotes, one
    // further request returns no rows, and 0 then differs from the page size and ends the paging.
    maisLotes_ = int(page.rows.size()) == kPaginaLotes;
    const int current = append ? cdsLotes->RecNo() : 0;
    if (append) {
        lotes_.rows.insert(lotes_.rows.end(), page.rows.begin(), page.rows.end());
    } else {
        lotes_ = page;
        // Forgetting the batch forces its pairs to be read again even if the same number comes
        // first in the new list.
        loteDosPares_.clear();
    }
    // Appending keeps the current batch (and its pairs): the scroll events of the reload load nothing.
    carregando_ = append;
    try {
        // The set receives the whole accumulated list, not just the new page, so the user's row is
        // restored by number; rows added at the end leave the earlier numbers unchanged.
        cdsLotes->setData(lotes_);
        if (append && current > 0)
            cdsLotes->setRecNo(current);
    } catch (...) {
        // Left set, the flag would make cdsLotesAfterScroll return at once, and the pairs would no
        // longer follow the batches.
        carregando_ = false;
        throw;
    }
    carregando_ = false;
    sbtMais->setEnabled(maisLotes_);
    // Called directly so that an empty result clears the pairs too. If a scroll event of the
    // reload has already loaded them, the batch number matches and no second request is made.
    if (!append)
        cdsLotesAfterScroll();
}

void TfrmHistFornCmpExtra::CarregaPares(bool append)
{
    const QString lote = valueOf(cdsLotes, "NRLOTE");
    // Pairs page by count, unlike the batches: with 200 pairs listed the request carries 200, and
    // a first page carries an empty text.
    const QString skip = append ? QString::number(pares_.rows.size()) : QString();
    const DataPacket page = readPacket(Chama(QStringLiteral("RecebendoPares"), QStringLiteral("GetParesLote"),
                                             {lote, skip, QString::number(kPaginaPares)})
                                           .toString());
    maisPares_ = int(page.rows.size()) == kPaginaPares;
    const int current = append ? cdsPares->RecNo() : 0;
    if (append)
        pares_.rows.insert(pares_.rows.end(), page.rows.begin(), page.rows.end());
    else
        pares_ = page;
    cdsPares->setData(pares_);
    if (append && current > 0)
        cdsPares->setRecNo(current);
    // Set only once the pairs are in the grid: if a first load throws, the number still differs
    // and the next scroll event on this batch tries again.
    loteDosPares_ = lote;
    sbtMaisPares->setEnabled(maisPares_);
    lblPares->setText(QStringLiteral("&Pares do lote %1 (%2 listados)").arg(lote).arg(pares_.rows.size()));
}

void TfrmHistFornCmpExtra::cdsLotesAfterScroll()
{
    if (carregando_)
        return;
    const bool any = cdsLotes->Active() && !cdsLotes->IsEmpty();
    // Set before the pairs are loaded, so the button matches the batch even when that load throws.
    sbtDesfazer->setEnabled(any && valueOf(cdsLotes, "NRLOTEDESFEITOPOR").isEmpty());
    if (!any) {
        cdsPares->setData(QVariant());
        pares_ = {};
        loteDosPares_.clear();
        sbtMaisPares->setEnabled(false);
        lblPares->setText(QStringLiteral("&Pares do lote"));
        return;
    }
    if (valueOf(cdsLotes, "NRLOTE") != loteDosPares_)
        CarregaPares(false);
}

void TfrmHistFornCmpExtra::sbtPesquisarClick(QObject *)
{
    CarregaLotes(false);
}

void TfrmHistFornCmpExtra::sbtMaisClick(QObject *)
{
    if (!maisLotes_)
        MensErro(msgPadrao->Msg(QStringLiteral("Sem_Mais")), true);
    CarregaLotes(true);
}

void TfrmHistFornCmpExtra::sbtMaisParesClick(QObject *)
{
    if (maisPares_ && !loteDosPares_.isEmpty())
        CarregaPares(true);
}

void TfrmHistFornCmpExtra::sbtDesfazerClick(QObject *)
{
    if (!cdsLotes->Active() || cdsLotes->IsEmpty())
        MensErro(msgPadrao->Msg(QStringLiteral("Sem_Lote")), true);
    const QString lote = valueOf(cdsLotes, "NRLOTE");
    const QString desfeitoPor = valueOf(cdsLotes, "NRLOTEDESFEITOPOR");
    if (!desfeitoPor.isEmpty())
        MensErro(msgPadrao->Msg(QStringLiteral("Ja_Desfeito")).arg(desfeitoPor), true);
    // What the undo reverts at most: the pairs the batch added are removed, those it removed come back.
    const QString pergunta = msgPadrao->Msg(QStringLiteral("Confirma_Desfazer"))
                                 .arg(lote, cdsLotes->FieldByName(QStringLiteral("NMMETODO"))->Text(),
                                      cdsLotes->FieldByName(QStringLiteral("DTLOTE"))->Text(),
                                      valueOf(cdsLotes, "QTINCLUIDOS"), valueOf(cdsLotes, "QTEXCLUIDOS"));
    if (Interaction().message(TMsgDlgType::mtConfirmation, pergunta) != TModalResult::mrYes)
        return;
    const QVariant changed = Chama(QStringLiteral("Desfazendo"), QStringLiteral("DesfazerLote"), {lote});
    Interaction().message(TMsgDlgType::mtInformation,
                          msgPadrao->Msg(QStringLiteral("Desfeito_OK")).arg(lote, changed.toString()));
    // The link is looked up again because it can be null; the undo is already done by then, so a
    // closed main screen only skips its Verificar.
    if (TFornCmpExtraLink *principal = FornCmpExtraLink())
        principal->Verificar();
    // The undo is the newest batch now, and the undone one shows who undid it.
    CarregaLotes(false);
}

void TfrmHistFornCmpExtra::LoteGetText(TField *sender, QString &text, bool)
{
    const QString value = sender->AsString();
    const QString name = sender->FieldName();
    if (name == QLatin1String("DTLOTE")) {
        // Stored in UTC; shown in the local time.
        const QDateTime utc = QDateTime::fromString(value, Qt::ISODateWithMs);
        // The stored text has to carry its Z or offset, since Qt takes a text without one as local
        // time already. On a machine at UTC-3, 02:30Z shows as 23:30 of the previous day.
        text = utc.isValid() ? utc.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : value;
    } else if (name == QLatin1String("IDUSUVERIFICADO")) {
        text = msgPadrao->Msg(value == QLatin1String("S") ? QStringLiteral("Verificado")
                                                          : QStringLiteral("Nao_Verificado"));
    } else {
        // Automatica tells inclusion from exclusion by its last argument (the mode).
        QString key = QStringLiteral("Met_") + value;
        // A last argument X gives the key Met_AutomaticaX; an empty or unreadable list leaves
        // Met_Automatica. This lookup is why cdsLotes holds DSARGUMENTOS although the field has no
        // caption.
        if (value == QLatin1String("Automatica")) {
            const QJsonArray args =
                QJsonDocument::fromJson(cdsLotes->FieldByName(QStringLiteral("DSARGUMENTOS"))->AsString().toUtf8())
                    .array();
            if (!args.isEmpty())
                key += args.last().toString();
        }
        // A method this screen does not know yet (a later import) shows by its own name.
        text = msgPadrao->Contains(key) ? msgPadrao->Msg(key) : value;
    }
}
