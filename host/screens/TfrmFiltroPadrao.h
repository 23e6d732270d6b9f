#pragma once
// The standard filter screen: the group box grbFiltroPadrao, and in the side panel the confirm
// button (panBotoes/sbtConfirma), the save-options button btfSaveOpc, the load-options button
// (panBotao/btfLoadOpc) and the help button (panHelp/sbtHelp). Option sets are the name=value option
// list saved under a name the user gives, per screen code and user (TOptionSetStore). The load
// button drops down ppmOpcoes with the saved sets and, in its submenu PopupMenu1, the sets to delete;
// choosing a set puts its values into the option list and then runs btfLoadOpcClick.
#include <QStringList>
#include <memory>

#include "host/screens/TOptionList.h"
#include "host/screens/TOptionSetStore.h"
#include "host/screens/TfrmPadraoDialogo.h"

class QMenu;
class TMemoryDataSet;

class TfrmFiltroPadrao : public TfrmPadraoDialogo {
    Q_OBJECT
public:
    explicit TfrmFiltroPadrao(QWidget *parent = nullptr);
    ~TfrmFiltroPadrao() override;

    QGroupBox *grbFiltroPadrao = nullptr;
    QFrame *panBotoes = nullptr;
    TButtonFlat *sbtConfirma = nullptr;
    TButtonFlat *btfSaveOpc = nullptr;
    QFrame *panBotao = nullptr;
    TButtonFlat *btfLoadOpc = nullptr;
    QFrame *panHelp = nullptr;
    TButtonFlat *sbtHelp = nullptr;
    QMenu *ppmOpcoes = nullptr;   // the saved sets, dropped down by btfLoadOpc
    QMenu *PopupMenu1 = nullptr;  // the sets to delete (submenu "Excluir" of ppmOpcoes)
    TMemoryDataSet *cdsCarregaOpcoes = nullptr; // the saved sets' names (field NMOPCAO), read when the menu drops down

    TOptionList &OptionList() { return options_; }
    // The name of the set last saved or loaded (offered again when saving).
    QString CurrentOptionSet() const { return currentSet_; }
    TOptionSetStore &OptionStore() { return *store_; }
    void setOptionStore(const TOptionSetStore &store);

    // Standard: accepts the dialog.
    virtual void sbtConfirmaClick(QObject *sender);
    // Standard: asks for the set's name and stores the option list under it (asking before replacing
    // a set of that name). A derived screen writes its values into the list first.
    virtual void btfSaveOpcClick(QObject *sender);
    // Standard: the option list holds the loaded set; records it as the current set.
    virtual void btfLoadOpcClick(QObject *sender);

    // Reads the saved sets into cdsCarregaOpcoes and rebuilds ppmOpcoes and PopupMenu1.
    void RefreshOptionMenu();
    // The load button's click: RefreshOptionMenu and drop the menu down below the button.
    void ShowOptionMenu();
    // Loads a saved set into the option list and runs btfLoadOpcClick; false when it does not exist.
    bool LoadOptionSet(const QString &name);
    // Asks and deletes a saved set; true when deleted.
    bool DeleteOptionSet(const QString &name);

protected:
    void layoutMenu() override;

private:
    TOptionList options_;
    std::unique_ptr<TOptionSetStore> store_;
    QString currentSet_;
    QString loadingSet_;
};
