/*
 * Input checks: one tests for blank text, the other shows a message and throws, never returning to
 * its caller.
 */
#include "host/core/CheckRoutines.h"

#include "host/core/EAbort.h"
#include "host/core/ModalInteraction.h"

void MensErro(const QString &text, bool showAsError)
{
    Interaction().message(showAsError ? TMsgDlgType::mtError : TMsgDlgType::mtWarning, text);
    throw EAbort();
}

bool EmptyString(const QString &s)
{
    return s.trimmed().isEmpty();
}
