/*
 * Lets the user edit the host settings and saves them. Edit drives the whole path: it reads the
 * settings, setValues fills the controls, and OK leads to the accept override, which checks
 * values() and writes them before the dialog may close as accepted. An empty server or a failed
 * write shows a message and leaves the dialog open. original_ keeps the settings as they were
 * loaded, as the base on which values() lays the edited fields.
 */
#include "host/shell/SettingsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include "host/core/ModalInteraction.h"
#include "host/ui/LookupViewSupport.h"

namespace {

QLineEdit *namedEdit(const char *name, const QString &caption, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setAccessibleName(caption);
    return edit;
}

// An edit with a "..." button that picks a file through the interaction seam.
QWidget *withFileButton(QLineEdit *edit, const QString &title, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The edit came with the dialog as its parent; the layout hands it to row, so it is shown and
    // deleted with the row.
    layout->addWidget(edit);
    auto *button = new QToolButton(row);
    button->setText(QStringLiteral("..."));
    button->setObjectName(edit->objectName() + QStringLiteral("Procurar"));
    button->setToolTip(title);
    button->setAccessibleName(title);
    layout->addWidget(button);
    // With edit as the context object the connection ends when the edit is destroyed, so the
    // captured pointer is not used after that. An empty result leaves the typed path alone.
    QObject::connect(button, &QToolButton::clicked, edit, [edit, title] {
        const QString file = Interaction().openFileName(title, QStringLiteral("Todos os arquivos (*)"));
        if (!file.isEmpty())
            edit->setText(file);
    });
    return row;
}

} // namespace

SettingsDialog::SettingsDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmConfiguracoes"));
    setWindowTitle(QStringLiteral("Configurações"));
    // Has no parent yet: it joins the outer layout further down, after the optional session note,
    // so that the note stands above the fields.
    auto *form = new QFormLayout;
    edtServidor_ = namedEdit("edtServidor", QStringLiteral("Servidor de aplicação"), this);
    edtPorta_ = new QSpinBox(this);
    edtPorta_->setObjectName(QStringLiteral("edtPorta"));
    edtPorta_->setAccessibleName(QStringLiteral("Porta"));
    // setValue clamps to this range: a stored port of 0 would show, and be saved, as 1, and 70000
    // as 65535.
    edtPorta_->setRange(1, 65535);
    chkTls_ = new QCheckBox(QStringLiteral("Conexão segura (&HTTPS)"), this);
    chkTls_->setObjectName(QStringLiteral("chkTls"));
    edtCa_ = namedEdit("edtCertificado", QStringLiteral("Certificado da autoridade"), this);
    edtToken_ = namedEdit("edtToken", QStringLiteral("Arquivo de token"), this);
    edtBanco_ = namedEdit("edtBanco", QStringLiteral("URL do banco de dados"), this);
    edtBanco_->setPlaceholderText(QStringLiteral("sqlite:/caminho/erp.sqlite  ou  postgresql://usuario@host:5432/erp"));
    edtVariavelSenha_ = namedEdit("edtVariavelSenha", QStringLiteral("Variável de ambiente da senha"), this);
    edtArquivoSenha_ = namedEdit("edtArquivoSenha", QStringLiteral("Arquivo da senha"), this);
    form->addRow(QStringLiteral("&Servidor de aplicação:"), edtServidor_);
    form->addRow(QStringLiteral("&Porta:"), edtPorta_);
    form->addRow(QString(), chkTls_);
    form->addRow(QStringLiteral("&Certificado da autoridade:"),
                 withFileButton(edtCa_, QStringLiteral("Certificado da autoridade"), this));
    form->addRow(QStringLiteral("Arquivo de &token:"), withFileButton(edtToken_, QStringLiteral("Arquivo de token"), this));
    form->addRow(QStringLiteral("URL do &banco de dados:"), edtBanco_);
    form->addRow(QStringLiteral("&Variável da senha:"), edtVariavelSenha_);
    form->addRow(QStringLiteral("&Arquivo da senha:"),
                 withFileButton(edtArquivoSenha_, QStringLiteral("Arquivo da senha"), this));

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    QPushButton *cancel = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    cancel->setObjectName(QStringLiteral("btnCancelar"));
    ok->setDefault(true);
    // accept here is the override below, so OK can be refused; Cancel goes to QDialog's reject and
    // writes nothing.
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);

    auto *layout = new QVBoxLayout(this);
    if (HasSessionAppServer()) {
        // --demo: the saved values are not the ones this run talks to; say so rather than let it look ignored.
        auto *note = new QLabel(QStringLiteral("Nesta sessão de demonstração o servidor de aplicação é %1:%2. Os valores "
                                               "abaixo valem para as próximas sessões sem --demo.")
                                    .arg(WebURL())
                                    .arg(WebPort()),
                                this);
        note->setObjectName(QStringLiteral("lblSessao"));
        note->setAccessibleName(note->text());
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    layout->addLayout(form);
    layout->addWidget(buttons);
    // sizeHint counts the note and the rows, so the height is taken once all of them are in the
    // layout.
    resize(560, sizeHint().height());
}

void SettingsDialog::setValues(const HostSettingsValues &v)
{
    original_ = v;
    edtServidor_->setText(v.serverHost);
    edtPorta_->setValue(v.serverPort);
    chkTls_->setChecked(v.useTls);
    edtCa_->setText(v.caFile);
    edtToken_->setText(v.tokenFile);
    edtBanco_->setText(v.databaseUrl);
    edtVariavelSenha_->setText(v.passwordVariable);
    edtArquivoSenha_->setText(v.passwordFile);
}

HostSettingsValues SettingsDialog::values() const
{
    // Starting from the loaded settings keeps any field that has no control here; a default-made
    // value would reset it on save. Outer blanks are cut from the texts, so a server of only
    // spaces counts as empty in accept.
    HostSettingsValues v = original_;
    v.serverHost = edtServidor_->text().trimmed();
    v.serverPort = edtPorta_->value();
    v.useTls = chkTls_->isChecked();
    v.caFile = edtCa_->text().trimmed();
    v.tokenFile = edtToken_->text().trimmed();
    v.databaseUrl = edtBanco_->text().trimmed();
    v.passwordVariable = edtVariavelSenha_->text().trimmed();
    v.passwordFile = edtArquivoSenha_->text().trimmed();
    return v;
}

void SettingsDialog::accept()
{
    if (values().serverHost.isEmpty()) {
        Interaction().message(TMsgDlgType::mtError, QStringLiteral("Informe o servidor de aplicação."));
        edtServidor_->setFocus();
        return;
    }
    try {
        WriteHostSettings(values());
    } catch (const std::exception &e) {
        // The dialog stays open with what the user typed.
        Interaction().message(TMsgDlgType::mtError, QString::fromUtf8(e.what()));
        return;
    }
    // Reached only after the write has returned, which is why a true result from Edit means saved.
    QDialog::accept();
}

bool SettingsDialog::Edit(QWidget *parent)
{
    SettingsDialog dialog(parent);
    // The controls must be filled before the dialog runs: without this, original_ would be
    // default-made and OK would write blank fields over the stored settings.
    dialog.setValues(ReadHostSettings());
    // Closed (with Esc too), it hands the activation back: the control that had the focus has it again.
    return ExecReturningActivation(dialog) == QDialog::Accepted;
}
