#pragma once
// Arquivo > Configurações...: the application server's address and port, the token file and
// the host database, saved to the host settings file.
#include <QDialog>

#include "host/core/HostSettings.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit SettingsDialog(QWidget *parent = nullptr);
    void setValues(const HostSettingsValues &values);
    HostSettingsValues values() const;

    // Shows the dialog with the current settings and writes them on OK. True when saved.
    static bool Edit(QWidget *parent);

private:
    void accept() override;
    HostSettingsValues original_;
    QLineEdit *edtServidor_;
    QSpinBox *edtPorta_;
    QCheckBox *chkTls_;
    QLineEdit *edtCa_;
    QLineEdit *edtToken_;
    QLineEdit *edtBanco_;
    QLineEdit *edtVariavelSenha_;
    QLineEdit *edtArquivoSenha_;
};
