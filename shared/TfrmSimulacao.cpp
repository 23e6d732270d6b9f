/*
 * Fetches a dry run of a bulk change from the application server and shows it in a modal window.
 * MostraSimulacao drives it: it creates the form, calls the server once per view under the wait
 * animation, hands both packets to Carrega and then runs the dialog. Carrega fills two client
 * datasets, which reach their grids through data sources, and derives both label texts from the
 * rows. Message texts come from the form's own msgPadrao, so the form has to exist before the
 * first wait text can be shown. The global frmSimulacao is shared by these steps and is reset by
 * the destructor.
 */
#include "shared/TfrmSimulacao.h"

#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <stdexcept>

#include "host/core/AppCursor.h"
#include "host/core/CheckResultServ.h"
#include "host/core/TMessages.h"
#include "host/data/TClientDataSet.h"
#include "host/data/TDataSource.h"
#include "host/net/TNetConnection.h"
#include "host/screens/CreateForm.h"
#include "host/ui/HostWindow.h"
#include "host/ui/StandardGlyphs.h"
#include "host/ui/TButtonFlat.h"
#include "host/ui/WaitAnimation.h"
#include "host/widgets/TDBGrid.h"
#include "shared/ReadOnlyGrid.h"
#include "shared/TRegistrationDisplay.h"

TfrmSimulacao *frmSimulacao = nullptr;

namespace {

// The per-state counts of view "E", in the packet's order.
const std::initializer_list<TReadOnlyColumn> kColumns = {{"CDPAIS", 4, "País", 45},
                                                         {"SGESTADO", 2, "Estado", 50},
                                                         {"NMESTADO", 60, "Nome do estado", 250},
                                                         {"QTINCLUIR", 20, "A incluir", 100},
                                                         {"QTEXCLUIR", 20, "A excluir", 100}};

// The pairs of view "P", in the packet's order.
const std::initializer_list<TReadOnlyColumn> kPairColumns = {
    {"IDOPERACAO", 1, "Alteração", 70},    {"CDPAIS", 4, nullptr, 0},       {"SGESTADO", 2, "Estado", 45},
    {"CDMUNICIPIO", 4, nullptr, 0},        {"NMMUNICIPIO", 60, "Município", 140}, {"CDFORNECED", 21, nullptr, 0},
    {"IDTPIJURFORN", 1, nullptr, 0},       {"NRINSJURFORN", 20, "Inscrição", 130},
    {"NMRAZSOCFORN", 40, "Razão Social", 240}};

constexpr TDBGridOptions kGridOptions = dgTitles | dgColumnResize | dgColLines | dgRowLines | dgAlwaysShowSelection;

} // namespace

TfrmSimulacao::TfrmSimulacao(QWidget *parent) : TfrmPadraoDialogo(QStringLiteral("grbDadosRel"), parent)
{
    setObjectName(QStringLiteral("frmSimulacao"));
    setWindowTitle(QStringLiteral("Simulação"));
    setAccessibleName(windowTitle());
    setScreenCode(QStringLiteral("CMP08107"));
    grbDadosRel = dataBox();
    setClientSize(720, 500);
    constexpr int kWidth = 649;

    // The same column list builds the dataset here and its grid further down, so a column is added
    // or reordered in one place for both.
    cdsPrevia = ReadOnlyDataSet(QStringLiteral("cdsPrevia"), kColumns, this);
    dtsPrevia = new TDataSource(this);
    dtsPrevia->setObjectName(QStringLiteral("dtsPrevia"));
    dtsPrevia->setDataSet(cdsPrevia);
    cdsPares = ReadOnlyDataSet(QStringLiteral("cdsPares"), kPairColumns, this);
    dtsPares = new TDataSource(this);
    dtsPares->setObjectName(QStringLiteral("dtsPares"));
    dtsPares->setDataSet(cdsPares);
    // The cell text is looked up by a key made from the stored code: a value X would show the
    // message stored under Op_X. A new operation code therefore needs its own entry in the message
    // table.
    cdsPares->FieldByName(QStringLiteral("IDOPERACAO"))->OnGetText = [this](TField *sender, QString &text, bool) {
        text = msgPadrao->Msg(QStringLiteral("Op_") + sender->AsString());
    };
    // The supplier's number under its type's mask, as on every screen that lists suppliers.
    TRegistrationDisplaySettings display;
    display.messages = msgPadrao;
    display.numberMode = TNumberTextMode::MaskedAlways;
    registrationDisplay_ = std::make_unique<TRegistrationDisplay>(display);
    registrationDisplay_->Attach(cdsPares, false);

    dbgPrevia = ReadOnlyGrid(grbDadosRel, QStringLiteral("dbgPrevia"),
                             QStringLiteral("Pares a incluir e a excluir por estado"), dtsPrevia, kColumns, kGridOptions);
    dbgPrevia->setGeometry(8, 12, kWidth, 150);

    lblTotais = new QLabel(grbDadosRel);
    lblTotais->setObjectName(QStringLiteral("lblTotais"));
    lblTotais->setAccessibleName(QStringLiteral("Totais da simulação"));
    lblTotais->setWordWrap(true);
    lblTotais->setGeometry(8, 166, kWidth, 20);

    lblPares = new QLabel(grbDadosRel);
    lblPares->setObjectName(QStringLiteral("lblPares"));
    lblPares->setAccessibleName(QStringLiteral("Quantos pares a lista mostra"));
    lblPares->setGeometry(8, 192, kWidth, 16);
    dbgPares = ReadOnlyGrid(grbDadosRel, QStringLiteral("dbgPares"),
                            QStringLiteral("Pares que a alteração incluiria ou excluiria"), dtsPares, kPairColumns,
                            kGridOptions);
    dbgPares->setGeometry(8, 210, kWidth, 282);
    lblPares->setBuddy(dbgPares);

    panBotoes = addMenuPanel(QStringLiteral("panBotoes"), 0, 40);
    sbtFechar = addMenuButton(panBotoes, QStringLiteral("sbtFechar"), QStringLiteral("Fechar simulação"),
                              GlyphConfirmar(), 6);
    sbtFechar->setShowHint(true);
    sbtFechar->OnClick = [this](QObject *) { close(); };
    setEnterButton(sbtFechar);
    // Enter or Space closes it at once; Tab reaches the grids (whose Enter would open no editor).
    QWidget::setTabOrder(sbtFechar, dbgPrevia);
    QWidget::setTabOrder(dbgPrevia, dbgPares);
    sbtFechar->setFocus(Qt::OtherFocusReason);
}

TfrmSimulacao::~TfrmSimulacao()
{
    // Clears the global only when it points at this instance, so destroying another instance
    // leaves the current one reachable.
    if (frmSimulacao == this)
        frmSimulacao = nullptr;
}

void TfrmSimulacao::FormClose(QObject *, TCloseAction &action)
{
    // Closing releases the form instead of hiding it, which is why each preview starts with a
    // newly created one.
    action = TCloseAction::caFree;
}

void TfrmSimulacao::Carrega(const QVariant &perState, const QVariant &pairs)
{
    cdsPrevia->setData(perState);
    cdsPares->setData(pairs);
    totalIncluir_ = 0;
    totalExcluir_ = 0;
    // The column positions are looked up by name once, before the loop, and then reused for each
    // row.
    const int incluir = cdsPrevia->FieldByName(QStringLiteral("QTINCLUIR"))->Index();
    const int excluir = cdsPrevia->FieldByName(QStringLiteral("QTEXCLUIR"))->Index();
    for (int row = 0; row < cdsPrevia->RecordCount(); ++row) {
        totalIncluir_ += cdsPrevia->valueAt(row, incluir).toInt();
        totalExcluir_ += cdsPrevia->valueAt(row, excluir).toInt();
    }
    // The chained arg calls fill the lowest-numbered placeholder first, so the message must name
    // inclusions before exclusions.
    lblTotais->setText(msgPadrao->Msg(QStringLiteral("Totais")).arg(totalIncluir_).arg(totalExcluir_));
    // Widening one operand makes the addition 64-bit: 2,000,000,000 plus 1,000,000,000 would not
    // fit in an int.
    const long long total = static_cast<long long>(totalIncluir_) + totalExcluir_;
    const int listed = cdsPares->RecordCount();
    // The server's counts may exceed the pairs it lists. With totals 300 and 20 and 200 rows
    // listed, the label takes Pares_Primeiros with 200 and 320; with 320 rows it takes Pares_Todos
    // with 320.
    lblPares->setText(listed < total ? msgPadrao->Msg(QStringLiteral("Pares_Primeiros")).arg(listed).arg(total)
                                     : msgPadrao->Msg(QStringLiteral("Pares_Todos")).arg(listed));
    cdsPrevia->First();
    cdsPares->First();
}

void MostraSimulacao(TNetConnection *connection, const QString &method, const QStringList &args,
                     const QString &title)
{
    AppCursorGuard hourglass;
    CreateForm(frmSimulacao, MainForm());
    try {
        ActiveShowAvi(MainForm(), saRecebendo, frmSimulacao->msgPadrao->Msg(QStringLiteral("Simulando")));
        // The preview reads as much as the change itself would: it gets the bulk time.
        const TAppServer server = connection->AppServer().WithTimeout(kBulkCallTimeoutSeconds);
        // The view goes last, after the caller's arguments. Only lists of three or five arguments
        // are supported; any other size throws before a request is made and ends in the catch
        // below.
        const auto call = [&](const QString &view) {
            QVariant result;
            if (args.size() == 3)
                result = server.Call(method, args[0], args[1], args[2], view);
            else if (args.size() == 5)
                result = server.Call(method, args[0], args[1], args[2], args[3], args[4], view);
            else
                throw std::logic_error("unexpected argument count");
            return CheckResultServ(result, true, 0);
        };
        // Held in a local so that view E is requested before view P. Carrega runs only when both
        // calls have succeeded, so the form is never half filled.
        const QVariant perState = call(QStringLiteral("E"));
        frmSimulacao->Carrega(perState, call(QStringLiteral("P")));
        DeactiveShowAvi();
    } catch (...) {
        // The animation is stopped and the unshown form deleted, which also resets frmSimulacao
        // through the destructor. The exception then goes on to the caller.
        DeactiveShowAvi();
        delete frmSimulacao;
        throw;
    }
    frmSimulacao->setWindowTitle(frmSimulacao->msgPadrao->Msg(QStringLiteral("Titulo")) + QStringLiteral(" - ")
                                 + title);
    // The constructor copied the earlier title into the accessible name, so it has to be set again
    // after the title changes.
    frmSimulacao->setAccessibleName(frmSimulacao->windowTitle());
    // Blocks until the user closes the dialog. Closing releases the form, so nothing may use
    // frmSimulacao after this call.
    frmSimulacao->exec();
}
