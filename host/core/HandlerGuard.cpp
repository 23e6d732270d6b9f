/*
 * Runs a handler and turns any exception it throws into a false return. EAbort must be caught
 * before std::exception, its base, or it would be shown.
 */
#include "host/core/HandlerGuard.h"

#include <QString>
#include <exception>

#include "host/core/EAbort.h"
#include "host/core/ModalInteraction.h"

bool RunHandler(const std::function<void()> &handler)
{
    try {
        handler();
        return true;
    } catch (const EAbort &) {
        return false;
    } catch (const std::exception &e) {
        Interaction().message(TMsgDlgType::mtError, QString::fromUtf8(e.what()));
    } catch (...) {
        Interaction().message(TMsgDlgType::mtError, QStringLiteral("Erro inesperado."));
    }
    return false;
}
