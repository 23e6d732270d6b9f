/*
 * Finds the database password in a file or, when no file is set, in an environment variable. A
 * configured file that is missing, too widely accessible or impossible to open throws instead of
 * falling back to the variable, so a wrong setting shows up at once.
 */
#include "host/db/DatabasePassword.h"

#include "host/db/DatabaseError.h"

#include <QFile>
#include <QFileInfo>

QString resolveDatabasePassword(const DatabasePasswordSource &source, const QString &databaseName)
{
    if (!source.passwordFile.isEmpty()) {
        const QFileInfo info(source.passwordFile);
        if (!info.exists())
            throw DatabaseError(QStringLiteral("Arquivo de senha do banco de dados %1 não encontrado: %2.")
                                    .arg(databaseName, source.passwordFile));
        // Same rule as ssh keys: a password file others can read is refused, not used.
        if (info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                  | QFileDevice::WriteOther))
            throw DatabaseError(QStringLiteral("O arquivo de senha %1 do banco de dados %2 pode ser lido por outros "
                                               "usuários; restrinja-o ao dono (chmod 600).")
                                    .arg(source.passwordFile, databaseName));
        QFile file(source.passwordFile);
        if (!file.open(QIODevice::ReadOnly))
            throw DatabaseError(QStringLiteral("Não foi possível ler o arquivo de senha %1 do banco de dados %2: %3.")
                                    .arg(source.passwordFile, databaseName, file.errorString()));
        // Only the first line counts. Its line ending is removed in either style, so "abc\r\n"
        // gives "abc", while spaces stay because they may belong to the password.
        QByteArray line = file.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        return QString::fromUtf8(line);
    }
    // An unset variable reads as an empty string, the same result as having no source, and is not
    // an error here.
    if (!source.environmentVariable.isEmpty())
        return qEnvironmentVariable(source.environmentVariable.toLocal8Bit().constData());
    return {};
}
