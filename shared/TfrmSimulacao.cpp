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

TfrmSimulacao *frmSimulacao = nullptr;

namespace {

struct Column {
    const char *name;
    int size;
    const char *label;
    int width;
};

const Column kColumns[] = {{"CDPAIS", 4, "País", 45},
                           {"SGESTADO", 2, "Estado", 50},
                           {"NMESTADO", 60, "Nome do estado", 130},
                           {"QTINCLUIR", 20, "A incluir", 75},
                           {"QTEXCLUIR", 20, "A excluir", 75}};

} // namespace

TfrmSimulacao::TfrmSimulacao(QWidget *parent) : TfrmPadraoDialogo(QStringLiteral("grbDadosRel"), parent)
{
    setObjectName(QStringLiteral("frmSimulacao"));
    setWindowTitle(QStringLiteral("Simulação"));
    setAccessibleName(windowTitle());
    setScreenCode(QStringLiteral("CMP08107"));
    grbDadosRel = dataBox();
    setClientSize(480, 300);

    cdsPrevia = new TClientDataSet(this);
    cdsPrevia->setObjectName(QStringLiteral("cdsPrevia"));
    for (const Column &c : kColumns) {
        TField *field = cdsPrevia->AddField(QString::fromLatin1(c.name), TFieldType::ftString, c.size);
        field->setDisplayLabel(QString::fromUtf8(c.label));
        field->setReadOnly(true);
    }
    dtsPrevia = new TDataSource(this);
    dtsPrevia->setObjectName(QStringLiteral("dtsPrevia"));
    dtsPrevia->setDataSet(cdsPrevia);

    dbgPrevia = new TDBGrid(grbDadosRel);
    dbgPrevia->setObjectName(QStringLiteral("dbgPrevia"));
    dbgPrevia->setAccessibleName(QStringLiteral("Pares a incluir e a excluir por estado"));
    dbgPrevia->setOptions(dgTitles | dgColumnResize | dgColLines | dgRowLines | dgAlwaysShowSelection);
    dbgPrevia->setReadOnly(true);
    dbgPrevia->setDataSource(dtsPrevia);
    for (const Column &c : kColumns)
        dbgPrevia->Columns()->Add(QString::fromLatin1(c.name))->setWidth(c.width);
    dbgPrevia->setGeometry(8, 12, 409, 240);

    lblTotais = new QLabel(grbDadosRel);
    lblTotais->setObjectName(QStringLiteral("lblTotais"));
    lblTotais->setAccessibleName(QStringLiteral("Totais da simulação"));
    lblTotais->setWordWrap(true);
    lblTotais->setGeometry(8, 258, 409, 36);

    panBotoes = addMenuPanel(QStringLiteral("panBotoes"), 0, 40);
    sbtFechar = addMenuButton(panBotoes, QStringLiteral("sbtFechar"), QStringLiteral("Fechar simulação"),
                              GlyphConfirmar(), 6);
    sbtFechar->setShowHint(true);
    sbtFechar->OnClick = [this](QObject *) { close(); };
    setEnterButton(sbtFechar);
    // Enter or Space closes it at once; Tab reaches the grid (whose Enter would open no editor).
    QWidget::setTabOrder(sbtFechar, dbgPrevia);
    sbtFechar->setFocus(Qt::OtherFocusReason);
}

TfrmSimulacao::~TfrmSimulacao()
{
    if (frmSimulacao == this)
        frmSimulacao = nullptr;
}

void TfrmSimulacao::FormClose(QObject *, TCloseAction &action)
{
    action = TCloseAction::caFree;
}

void TfrmSimulacao::Carrega(const QVariant &packet)
{
    cdsPrevia->setData(packet);
    totalIncluir_ = 0;
    totalExcluir_ = 0;
    const int incluir = cdsPrevia->FieldByName(QStringLiteral("QTINCLUIR"))->Index();
    const int excluir = cdsPrevia->FieldByName(QStringLiteral("QTEXCLUIR"))->Index();
    for (int row = 0; row < cdsPrevia->RecordCount(); ++row) {
        totalIncluir_ += cdsPrevia->valueAt(row, incluir).toInt();
        totalExcluir_ += cdsPrevia->valueAt(row, excluir).toInt();
    }
    lblTotais->setText(msgPadrao->Msg(QStringLiteral("Totais")).arg(totalIncluir_).arg(totalExcluir_));
    cdsPrevia->First();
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
        const QString view = QStringLiteral("E");
        QVariant result;
        if (args.size() == 3)
            result = server.Call(method, args[0], args[1], args[2], view);
        else if (args.size() == 5)
            result = server.Call(method, args[0], args[1], args[2], args[3], args[4], view);
        else
            throw std::logic_error("unexpected argument count");
        frmSimulacao->Carrega(CheckResultServ(result, true, 0));
        DeactiveShowAvi();
    } catch (...) {
        DeactiveShowAvi();
        delete frmSimulacao;
        throw;
    }
    frmSimulacao->setWindowTitle(frmSimulacao->msgPadrao->Msg(QStringLiteral("Titulo")) + QStringLiteral(" - ")
                                 + title);
    frmSimulacao->setAccessibleName(frmSimulacao->windowTitle());
    frmSimulacao->exec();
}
