/*
 * Finds the folder that holds the report definitions. A configured folder is taken without
 * checking that it exists; the default tries its candidates in order.
 */
#include "host/report/ReportsFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "host/core/HostSettings.h"

QString DefaultReportsFolder()
{
    const QString installed =
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../share/erp-compras-extras/reports"));
    if (QFileInfo(installed).isDir())
        return QDir::cleanPath(installed);
#ifdef ERP_SOURCE_REPORTS_DIR
    if (QFileInfo(QStringLiteral(ERP_SOURCE_REPORTS_DIR)).isDir())
        return QStringLiteral(ERP_SOURCE_REPORTS_DIR);
#endif
    // With no candidate present, the installed path is still returned, so the result is never
    // empty but may not exist.
    return QDir::cleanPath(installed);
}

QString ReportsFolder()
{
    const QString configured = ReadHostSettings().reportsFolder;
    return configured.isEmpty() ? DefaultReportsFolder() : QDir::cleanPath(configured);
}
