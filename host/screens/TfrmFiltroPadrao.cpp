/*
 * Lets the user confirm a filter and save, load or delete its options as named sets. The option
 * list in memory is the exchange point: saving writes its lines to the store, and loading replaces
 * them before btfLoadOpcClick runs. The menu of saved sets is rebuilt from the store each time it
 * drops down. The store looks sets up by the screen code, so that code must be set before any of
 * this is used.
 */
#include "host/screens/TfrmFiltroPadrao.h"

#include <QFrame>
#include <QGroupBox>
#include <QMenu>

#include "host/core/CheckRoutines.h"
#include "host/data/TMemoryDataSet.h"
#include "host/core/HandlerGuard.h"
#include "host/core/ModalInteraction.h"
#include "host/ui/StandardGlyphs.h"
#include "host/ui/TButtonFlat.h"

TfrmFiltroPadrao::TfrmFiltroPadrao(QWidget *parent)
    : TfrmPadraoDialogo(QStringLiteral("grbFiltroPadrao"), parent), store_(std::make_unique<TOptionSetStore>())
{
    setObjectName(QStringLiteral("frmFiltroPadrao"));
    grbFiltroPadrao = dataBox();

    panBotoes = addMenuPanel(QStringLiteral("panBotoes"), 0, 56);
    sbtConfirma = addMenuButton(panBotoes, QStringLiteral("sbtConfirma"), QStringLiteral("Confirmar"),
                                GlyphConfirmar(), 6);
    setEnterButton(sbtConfirma);
    btfSaveOpc = addMenuButton(panMenu, QStringLiteral("btfSaveOpc"), QStringLiteral("Salvar opções"),
                               GlyphSalvarOpcao(), 59);
    panBotao = addMenuPanel(QStringLiteral("panBotao"), 84, 25);
    btfLoadOpc = addMenuButton(panBotao, QStringLiteral("btfLoadOpc"), QStringLiteral("Carregar opções"),
                               GlyphCarregarOpcao(), 0);
    // The top of 0 is provisional; layoutMenu at the end of the constructor moves the panel to the
    // foot.
    panHelp = addMenuPanel(QStringLiteral("panHelp"), 0, 27);
    sbtHelp = addMenuButton(panHelp, QStringLiteral("sbtHelp"), QStringLiteral("Ajuda"), GlyphAjuda(), 2);

    ppmOpcoes = new QMenu(this);
    ppmOpcoes->setObjectName(QStringLiteral("ppmOpcoes"));
    ppmOpcoes->setTitle(QStringLiteral("Opções salvas"));
    PopupMenu1 = new QMenu(QStringLiteral("&Excluir"), this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    cdsCarregaOpcoes = new TMemoryDataSet(this);
    cdsCarregaOpcoes->setObjectName(QStringLiteral("cdsCarregaOpcoes"));
    cdsCarregaOpcoes->AddField(QStringLiteral("NMOPCAO"), TFieldType::ftString, TOptionSetStore::kMaxNameLength)
        ->setDisplayLabel(QStringLiteral("Opção"));

    sbtConfirma->OnClick = [this](QObject *sender) { sbtConfirmaClick(sender); };
    btfSaveOpc->OnClick = [this](QObject *sender) { btfSaveOpcClick(sender); };
    btfLoadOpc->OnClick = [this](QObject *) { ShowOptionMenu(); };
    sbtHelp->OnClick = [this](QObject *sender) { sbtHelpClick(sender); };
    layoutMenu();
}

TfrmFiltroPadrao::~TfrmFiltroPadrao() = default;

void TfrmFiltroPadrao::setOptionStore(const TOptionSetStore &store)
{
    // The store is copied, and the old one is destroyed; a reference taken from OptionStore()
    // earlier must not be used afterwards.
    store_ = std::make_unique<TOptionSetStore>(store);
}

void TfrmFiltroPadrao::layoutMenu()
{
    TfrmPadraoDialogo::layoutMenu();
    // The base constructor's layout call cannot reach this override, and the check covers a call
    // made before the panel exists. At height 300 the 27 high panel goes to 300 - 16 - 27 = 257
    // and ends at 284, where the screen code label starts.
    if (panHelp)
        panHelp->move(0, height() - 16 - panHelp->height());
}

void TfrmFiltroPadrao::sbtConfirmaClick(QObject *)
{
    accept();
}

void TfrmFiltroPadrao::btfSaveOpcClick(QObject *)
{
    // The current set's name is the proposal, and askText puts the user's answer into the same
    // variable.
    QString name = currentSet_;
    if (!Interaction().askText(QStringLiteral("Salvar opções"), QStringLiteral("Nome das opções:"), name))
        return;
    name = name.trimmed();
    if (name.isEmpty())
        MensErro(QStringLiteral("O nome das opções deve ser informado."), true);
    if (name.size() > TOptionSetStore::kMaxNameLength)
        MensErro(QStringLiteral("O nome das opções pode ter no máximo %1 caracteres.").arg(TOptionSetStore::kMaxNameLength),
                 true);
    if (store_->Exists(ScreenCode(), name)
        && Interaction().message(TMsgDlgType::mtConfirmation,
                                 QStringLiteral("Já existem opções salvas com o nome \"%1\". Substituí-las?").arg(name))
               != TModalResult::mrYes)
        return;
    store_->Save(ScreenCode(), name, options_.Lines());
    // Reached only when Save did not throw, so a failed save leaves the current set as it was.
    currentSet_ = name;
}

void TfrmFiltroPadrao::btfLoadOpcClick(QObject *)
{
    // LoadOptionSet sets loadingSet_ just before this call. An override must call this version, or
    // the next save will not propose the loaded name.
    currentSet_ = loadingSet_;
}

void TfrmFiltroPadrao::RefreshOptionMenu()
{
    const QStringList names = store_->Names(ScreenCode());
    cdsCarregaOpcoes->Close();
    std::vector<TDataSet::Record> records;
    for (const QString &name : names)
        records.push_back({name});
    cdsCarregaOpcoes->SetRecords(std::move(records));
    cdsCarregaOpcoes->Open();

    // The old actions go before new ones are added, otherwise each opening would repeat the names.
    ppmOpcoes->clear();
    PopupMenu1->clear();
    if (names.isEmpty()) {
        QAction *none = ppmOpcoes->addAction(QStringLiteral("(nenhuma opção salva)"));
        none->setObjectName(QStringLiteral("mnuNenhumaOpcao"));
        none->setEnabled(false);
        // Returning here leaves the delete submenu out of the menu when there is nothing to
        // delete.
        return;
    }
    for (const QString &name : names) {
        // Qt takes a single '&' in menu text as a shortcut mark, so "A&B" is written "A&&B" to
        // show correctly. The action's data and the handlers keep the real name.
        QAction *load = ppmOpcoes->addAction(QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        load->setData(name);
        // The name is captured by value because the list is gone when the user chooses.
        connect(load, &QAction::triggered, this, [this, name] { RunHandler([&] { LoadOptionSet(name); }); });
        QAction *remove = PopupMenu1->addAction(QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        remove->setData(name);
        connect(remove, &QAction::triggered, this, [this, name] { RunHandler([&] { DeleteOptionSet(name); }); });
    }
    ppmOpcoes->addSeparator();
    ppmOpcoes->addMenu(PopupMenu1);
}

void TfrmFiltroPadrao::ShowOptionMenu()
{
    RefreshOptionMenu();
    // popup() returns at once; the choice arrives later through the actions' triggered signal. The
    // point is the button's lower left corner.
    ppmOpcoes->popup(btfLoadOpc->mapToGlobal(QPoint(0, btfLoadOpc->height())));
}

bool TfrmFiltroPadrao::LoadOptionSet(const QString &name)
{
    // The set may have been deleted since the menu was built, and Load alone could not tell a
    // missing set from an empty one.
    if (!store_->Exists(ScreenCode(), name)) {
        Interaction().message(TMsgDlgType::mtWarning,
                              QStringLiteral("As opções \"%1\" não existem mais.").arg(name));
        return false;
    }
    // The list and loadingSet_ must both be ready before the handler runs, since overrides read
    // the values from the list. Options held before the load are dropped, not merged.
    options_.setLines(store_->Load(ScreenCode(), name));
    loadingSet_ = name;
    btfLoadOpcClick(btfLoadOpc);
    return true;
}

bool TfrmFiltroPadrao::DeleteOptionSet(const QString &name)
{
    if (Interaction().message(TMsgDlgType::mtConfirmation,
                              QStringLiteral("Excluir as opções salvas \"%1\"?").arg(name))
        != TModalResult::mrYes)
        return false;
    store_->Remove(ScreenCode(), name);
    // The next save then does not propose a deleted name; the options in memory stay.
    if (currentSet_ == name)
        currentSet_.clear();
    return true;
}
