/*
 * Fills a screen's message table from a Qt resource and answers its help request with an
 * information box. Both functions are stateless, and every outcome depends on the arguments alone.
 */
#include "host/screens/ScreenSupport.h"

#include <QFile>

#include "host/core/TMessages.h"
#include "host/core/ModalInteraction.h"

void LoadScreenMessages(TMessages *messages, const QString &screenCode)
{
    // A table that already has messages is kept, so calling this again after a successful load
    // changes nothing.
    if (!messages || !messages->Messages().isEmpty() || screenCode.isEmpty())
        return;
    // Both spellings are probed, so code X matches ":/messages/X" or ":/messages/X.msg"; with
    // neither present the table stays empty.
    const QString base = QStringLiteral(":/messages/") + screenCode;
    if (QFile::exists(base) || QFile::exists(base + QStringLiteral(".msg")))
        messages->LoadForScreen(screenCode);
}

void ShowScreenHelp(const QString &helpFile, int helpContext)
{
    Interaction().message(TMsgDlgType::mtInformation,
                          helpFile.isEmpty()
                              ? QStringLiteral("Esta tela não tem ajuda.")
                              : QStringLiteral("A ajuda desta tela (%1, tópico %2) não está instalada neste computador.")
                                    .arg(helpFile)
                                    .arg(helpContext),
                          QStringLiteral("Ajuda"));
}
