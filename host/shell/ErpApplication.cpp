#include "host/shell/ErpApplication.h"

#include <QIcon>

#include <QLoggingCategory>
#include <exception>

#include "host/core/EAbort.h"
#include "host/core/ModalInteraction.h"

Q_LOGGING_CATEGORY(lcApp, "erp.client")

ErpApplication::ErpApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("erp-client"));
    setOrganizationName(QStringLiteral("erp-compras-extras"));
    setApplicationDisplayName(QStringLiteral("ERP"));
    // Our own icon for every window (the MDI children's title bars too), drawn as a vector so it
    // stays sharp at any scale.
    setWindowIcon(ApplicationIcon());
}

QIcon ApplicationIcon()
{
    Q_INIT_RESOURCE(erpshell); // the resource lives in a static library
    return QIcon(QStringLiteral(":/erpshell/erp-client.svg"));
}

bool ErpApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
    }
    return false;
}

void ShowCurrentException()
{
    static bool showing = false;
    try {
        throw;
    } catch (const EAbort &) {
        return;
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        qCWarning(lcApp).noquote() << "erro:" << text;
        if (showing)
            return; // a failure while the previous one is on screen is only logged
        showing = true;
        try {
            Interaction().message(TMsgDlgType::mtError, text);
        } catch (...) {
        }
        showing = false;
    } catch (...) {
        qCWarning(lcApp) << "erro desconhecido";
        if (!showing) {
            showing = true;
            try {
                Interaction().message(TMsgDlgType::mtError, QStringLiteral("Erro inesperado."));
            } catch (...) {
            }
            showing = false;
        }
    }
}
