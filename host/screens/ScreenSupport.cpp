#include "host/screens/ScreenSupport.h"

#include <QFile>

#include "host/core/TMessages.h"
#include "host/ui/THelpWindow.h"

void LoadScreenMessages(TMessages *messages, const QString &screenCode)
{
    if (!messages || !messages->Messages().isEmpty() || screenCode.isEmpty())
        return;
    const QString base = QStringLiteral(":/messages/") + screenCode;
    if (QFile::exists(base) || QFile::exists(base + QStringLiteral(".msg")))
        messages->LoadForScreen(screenCode);
}

void ShowScreenHelp(const QString &helpFile, int helpContext)
{
    THelpWindow::ShowTopic(helpFile, helpContext);
}
