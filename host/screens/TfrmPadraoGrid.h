#pragma once
// The standard grid screen, a child window of the host's MDI area: the toolbar panMenu with the
// standard commands (insert, edit, delete, find, Verificar, confirm, cancel, print, help, close),
// each mirrored by an item of the maintenance menu mnuManutencao; the page control pgcPadrao with
// the page tshPadrao, its panel panDbgPadrao and the box scbFolhaDados holding the grid dbgPadrao
// on the data source dtsPadrao; the navigator panel panNavigator with the data-bound label dbtNome
// and the record navigator dbnPadrao; the message tables msgPadrao (the screen's) and
// msgMensagensPadroes (the standard screen's own texts). The commands work on dtsPadrao's data set.
// A derived screen replaces a handler by overriding it and calls the standard one where it wants.
// Closing runs FormClose; the standard action releases the screen.
#include <QMainWindow>
#include <QString>

#include "host/screens/TCloseAction.h"

class QAction;
class QFrame;
class QLabel;
class QMdiSubWindow;
class QMenu;
class QPrinter;
class QTabWidget;
class TButtonFlat;
class TDBGrid;
class TDBNavigator;
class TDBText;
class TDataSource;
class TMessages;

enum class TWindowState { wsNormal, wsMinimized, wsMaximized };

class TfrmPadraoGrid : public QMainWindow {
    Q_OBJECT
public:
    // parent: the host's main window; the screen becomes a child of its MDI area when it has one,
    // otherwise a window of its own.
    explicit TfrmPadraoGrid(QWidget *parent = nullptr);
    ~TfrmPadraoGrid() override;

    QLabel *lblCodTela = nullptr;
    QFrame *panMenu = nullptr;
    TButtonFlat *sbtIncluir = nullptr;
    TButtonFlat *sbtAlterar = nullptr;
    TButtonFlat *sbtExcluir = nullptr;
    TButtonFlat *sbtProcurar = nullptr;
    TButtonFlat *sbtVerificar = nullptr;
    TButtonFlat *sbtConfirmar = nullptr;
    TButtonFlat *sbtCancelar = nullptr;
    TButtonFlat *sbtImprimir = nullptr;
    TButtonFlat *sbtAjuda = nullptr;
    TButtonFlat *sbtFechar = nullptr;

    QMenu *mnuManutencao = nullptr;
    QAction *mnuIncluir = nullptr;
    QAction *mnuAlterar = nullptr;
    QAction *mnuExcluir = nullptr;
    QAction *mnuProcurar = nullptr;
    QAction *mnuVerificar = nullptr;
    QAction *mnuConfirmar = nullptr;
    QAction *mnuCancelar = nullptr;
    QAction *mnuImprimir = nullptr;
    QAction *psdConfigurar = nullptr; // printer setup
    QAction *mnuAjuda = nullptr;
    QAction *mnuFechar = nullptr;

    QTabWidget *pgcPadrao = nullptr;
    QWidget *tshPadrao = nullptr;
    QFrame *panDbgPadrao = nullptr;   // vertical layout holding scbFolhaDados
    QFrame *scbFolhaDados = nullptr;  // holds dbgPadrao
    TDBGrid *dbgPadrao = nullptr;
    QFrame *panNavigator = nullptr;
    TDBNavigator *dbnPadrao = nullptr;
    TDBText *dbtNome = nullptr;
    QMenu *pmnNavegar = nullptr;      // the grid's context menu: first, prior, next, last
    TDataSource *dtsPadrao = nullptr;
    TMessages *msgPadrao = nullptr;
    TMessages *msgMensagensPadroes = nullptr;
    QPrinter *prdImprimir = nullptr;

    QString ScreenCode() const;
    void setScreenCode(const QString &code);
    QString HelpFile;
    int HelpContext = 0;

    // Shows the screen (its MDI frame too) and brings it to the front.
    void Show();
    TWindowState WindowState() const;
    void setWindowState(TWindowState state);
    using QMainWindow::setWindowState;
    // The MDI frame, null when the screen is a window of its own.
    QMdiSubWindow *mdiFrame() const;

    // Called once by CreateForm after construction.
    void RunFormCreate() { FormCreate(); }

    // Standard: fills msgPadrao from the screen's message resource and sets the commands' states.
    virtual void FormCreate();
    virtual void FormActivate();
    // Standard: releases the screen.
    virtual void FormClose(TCloseAction &action);

    virtual void sbtIncluirClick(QObject *sender);
    virtual void sbtAlterarClick(QObject *sender);
    // Asks first (msgMensagensPadroes' ConfirmaExclusao).
    virtual void sbtExcluirClick(QObject *sender);
    // The find dialog over the grid's data set.
    virtual void sbtProcurarClick(QObject *sender);
    // Reads the data set anew where it can (TDataSet::Refresh), keeping the position.
    virtual void sbtVerificarClick(QObject *sender);
    virtual void sbtConfirmarClick(QObject *sender);
    virtual void sbtCancelarClick(QObject *sender);
    // Prints the grid's visible columns after the print dialog.
    virtual void sbtImprimirClick(QObject *sender);
    virtual void sbtAjudaClick(QObject *sender);
    virtual void sbtFecharClick(QObject *sender);
    // The grid's key-down: Ctrl+F finds, F5 is Verificar (the key is then used up, set to 0).
    virtual void dbgPadraoKeyDown(QObject *sender, int &key, Qt::KeyboardModifiers shift);
    // Standard: enables the commands for the data set's state.
    virtual void dtsPadraoStateChange(QObject *sender);

    // The standard enabling: confirm and cancel while editing, insert/edit/delete in browse state
    // (edit and delete with a record), find and print with records, Verificar on a data set that can
    // read its records again.
    void UpdateStandardCommands();
    // Each toolbar button's tool tip names its menu item's short-cut ("Procurar (Ctrl+F)"); a
    // derived screen calls it again after adding its own buttons and items.
    void ShowShortCutsInHints();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TButtonFlat *addToolButton(const QString &name, const QString &hint, const QImage &glyph, int left);
    QAction *addMenuItem(const QString &name, const QString &caption, TButtonFlat *button);
    void createToolbar();
    void createMenu();
    void createPages();
    void createNavigator();
    void bindCommands();
};
