#include "host/core/HelpPages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString HelpDirectory()
{
    const QString fromEnvironment = qEnvironmentVariable("ERP_HELP_DIR");
    if (!fromEnvironment.isEmpty())
        return QDir::cleanPath(fromEnvironment);
    return QDir::cleanPath(QCoreApplication::applicationDirPath()
                           + QStringLiteral("/../share/erp-compras-extras/help"));
}

QString HelpPagePath(const QString &helpFile, int helpContext)
{
    if (helpFile.isEmpty() || helpContext <= 0)
        return {};
    // Only the file's base name is used, so a help file setting can't point outside the folder.
    const QString book = QFileInfo(helpFile).completeBaseName();
    if (book.isEmpty() || book.startsWith(QLatin1Char('.')))
        return {};
    return HelpDirectory() + QLatin1Char('/') + book + QLatin1Char('/') + QString::number(helpContext)
           + QStringLiteral(".html");
}
