/*
 * Passes a server result through unchanged unless it holds a RemoteFailure, which is logged and
 * then ends in an exception. The exception type tells the host whether the user has already seen
 * the message.
 */
#include "host/core/CheckResultServ.h"

#include <QLoggingCategory>

#include "host/core/EAbort.h"
#include "host/core/ModalInteraction.h"

Q_LOGGING_CATEGORY(lcRemote, "erp.remote")

ERemoteFailure::ERemoteFailure(const RemoteFailure &failure)
    : std::runtime_error(RemoteFailureText(failure).toStdString()), failure_(failure)
{
}

QString RemoteFailureText(const RemoteFailure &failure)
{
    // A message of nothing but blanks counts as missing, so the user still gets a text with the
    // code.
    if (!failure.message.trimmed().isEmpty())
        return failure.message;
    return QStringLiteral("O servidor de aplicação recusou a operação (código %1).").arg(failure.code);
}

QVariant CheckResultServ(const QVariant &result, bool showMessage, int helpContext)
{
    Q_UNUSED(helpContext);
    if (!IsRemoteFailure(result))
        return result;
    const RemoteFailure failure = result.value<RemoteFailure>();
    qCWarning(lcRemote) << "servidor recusou a operação: código" << failure.code << failure.message << failure.data;
    if (!showMessage)
        throw ERemoteFailure(failure);
    Interaction().message(TMsgDlgType::mtError, RemoteFailureText(failure));
    throw EAbort();
}
