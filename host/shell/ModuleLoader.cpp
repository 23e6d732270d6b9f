/*
 * Finds a module library on disk, loads it and calls a named routine in it. RunModuleEntry keeps
 * each resolved address in a static table for the rest of the run, so later calls skip the disk
 * and go straight to the routine. Failed attempts are not stored and are tried again in full.
 */
#include "host/shell/ModuleLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <stdexcept>

QString ModuleLibraryPath(const QString &fileName)
{
    // For a binary in /usr/bin the first place tried is /usr/lib/erp-compras-extras, then
    // /usr/lib, then /usr/bin; the first existing file wins.
    const QString appDir = QCoreApplication::applicationDirPath();
    // Installed: <prefix>/lib/erp-compras-extras; build tree: build/lib; or beside the binary.
    const QStringList candidates{QDir::cleanPath(appDir + QStringLiteral("/../lib/erp-compras-extras/") + fileName),
                                 QDir::cleanPath(appDir + QStringLiteral("/../lib/") + fileName),
                                 QDir::cleanPath(appDir + QLatin1Char('/') + fileName)};
    for (const QString &c : candidates)
        if (QFileInfo::exists(c))
            return c;
    return candidates.first();
}

void RunModuleEntry(const QString &libraryPath, const char *entryName)
{
    using Entry = void (*)();
    static QHash<QString, Entry> entries;
    const QString key = libraryPath + QLatin1Char('|') + QLatin1String(entryName);
    Entry entry = entries.value(key);
    if (!entry) {
        if (!QFileInfo::exists(libraryPath))
            throw std::runtime_error(
                QStringLiteral("O módulo %1 não foi encontrado.").arg(libraryPath).toStdString());
        auto *library = new QLibrary(libraryPath); // never unloaded: the module keeps its state
        if (!library->load()) {
            // Copied before the object that holds the error text is deleted.
            const QString reason = library->errorString();
            delete library;
            throw std::runtime_error(QStringLiteral("Não foi possível carregar o módulo %1: %2")
                                         .arg(libraryPath, reason)
                                         .toStdString());
        }
        entry = reinterpret_cast<Entry>(library->resolve(entryName));
        if (!entry) {
            library->unload(); // nothing of it was called: a corrected file can be loaded on the next try
            delete library;
            throw std::runtime_error(QStringLiteral("O módulo %1 não tem a rotina de entrada %2.")
                                         .arg(libraryPath, QString::fromLatin1(entryName))
                                         .toStdString());
        }
        // Stored before the call, so a routine that throws is still found here next time and the
        // library is not loaded again.
        entries.insert(key, entry);
    }
    entry();
}
