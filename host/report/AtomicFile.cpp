/*
 * Opens a QSaveFile, lets the caller's callback fill it and commits only when no write error was
 * recorded, turning file faults into EReportError.
 */
#include "host/report/AtomicFile.h"

#include <QDir>
#include <QSaveFile>

#include "host/report/ReportError.h"

void WriteFileAtomically(const QString &path, const std::function<void(QIODevice &out)> &write)
{
    QSaveFile file(path);
    auto failed = [&](const QString &reason) {
        return EReportError(QStringLiteral("Não foi possível gravar o arquivo '%1': %2.")
                                .arg(QDir::toNativeSeparators(path), reason));
    };
    if (!file.open(QIODevice::WriteOnly))
        throw failed(file.errorString());
    write(file); // an exception here drops the temporary file with the QSaveFile
    // The callback returns nothing, so writes that failed inside it show up only in the file's
    // error state, tested before the commit.
    if (file.error() != QFileDevice::NoError) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw failed(reason);
    }
    if (!file.commit())
        throw failed(file.errorString());
}
