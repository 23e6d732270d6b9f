#pragma once
// The host's main window: title "ERP", an MDI area for the screens, and the menus Arquivo,
// Compras and Janela.
#include <QMainWindow>
#include <functional>

class QLabel;
class QMdiArea;
class QMenu;

class ClientMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit ClientMainWindow(QWidget *parent = nullptr);
    ~ClientMainWindow() override;
    QMdiArea *mdiArea() const { return mdiArea_; }

    // Compras > Fornecedores para Compras Extras: loads libcmp08100 and calls IniProc. Failures
    // are shown; the client keeps running.
    void openFornecedoresCompraExtra();
    // Where that item loads the module from; by default ModuleLibraryPath("libcmp08100.so").
    void setModuleLibraryPath(const QString &path) { modulePath_ = path; }
    QString moduleLibraryPath() const { return modulePath_; }

    // The status bar's standing text (server address, database missing...): a permanent widget, so
    // the menus' hints never hide it for good.
    void setStatusText(const QString &text);
    QString statusText() const;
    // Runs after Arquivo > Configurações saved new settings.
    std::function<void()> OnSettingsSaved;

protected:
    // Closes the screens first (running their close handling); a screen that refuses keeps the client open.
    void closeEvent(QCloseEvent *event) override;

private:
    void fillWindowMenu();
    QMdiArea *mdiArea_;
    QMenu *mnuJanela_;
    QLabel *lblSituacao_;
    QString modulePath_;
};
