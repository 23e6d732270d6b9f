/*
 * Reads and writes the client's INI settings and holds values that override them for the running
 * process. The file is inspected before each read or write, so a damaged one yields the defaults
 * on reading and is set aside before writing. WebURL and WebPort look first at the session values,
 * then at the file, which is read anew on each such call. The session state is shared between
 * threads and guarded by one mutex.
 */
#include "host/core/HostSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>
#include <optional>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcSettings, "erp.settings")

namespace {

// The mutex guards the other three members. An empty file means the default location; an unset
// host or port means the settings file decides.
struct SessionState {
    QMutex mutex;
    QString file;
    std::optional<QString> host;
    std::optional<int> port;
};

SessionState &session()
{
    static SessionState state;
    return state;
}

// Limits are inclusive, and text that is no number or is out of range falls back with a warning: a
// port of "70000" exceeds 65535 and gives the fallback.
int readInt(QSettings &s, const char *key, int fallback, int min, int max)
{
    if (!s.contains(QLatin1String(key)))
        return fallback;
    bool ok = false;
    const int value = s.value(QLatin1String(key)).toString().trimmed().toInt(&ok);
    if (!ok || value < min || value > max) {
        qCWarning(lcSettings).noquote() << QStringLiteral("configuração %1 inválida em %2: \"%3\"; usando %4")
                                               .arg(QLatin1String(key), s.fileName(),
                                                    s.value(QLatin1String(key)).toString())
                                               .arg(fallback);
        return fallback;
    }
    return value;
}

// A key that is present but blank counts as absent, so it cannot wipe out a default.
QString readString(QSettings &s, const char *key, const QString &fallback)
{
    const QString value = s.value(QLatin1String(key), fallback).toString().trimmed();
    return value.isEmpty() ? fallback : value;
}

enum class FileState { Absent, Usable, Unreadable, Malformed };

// Checked on the file itself: QSettings reports a format error only to the first reader of an
// unchanged file in a process, later ones get the half-parsed keys.
FileState inspect(const QString &path)
{
    if (!QFileInfo::exists(path))
        return FileState::Absent;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return FileState::Unreadable;
    bool continued = false; // a value ending in a backslash goes on in the next line
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        // A continuation line may hold anything, so it skips the syntax checks; it only decides
        // whether the value goes on further.
        if (continued) {
            continued = line.endsWith('\\');
            continue;
        }
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        // A section line needs its closing bracket and any other line an equals sign: "[appserver"
        // or a bare "host" makes the whole file malformed.
        if (line.startsWith('[') ? !line.endsWith(']') : !line.contains('='))
            return FileState::Malformed;
        continued = line.endsWith('\\');
    }
    // QSettings has the last word on errors that the line check cannot see.
    return QSettings(path, QSettings::IniFormat).status() == QSettings::FormatError ? FileState::Malformed
                                                                                    : FileState::Usable;
}

} // namespace

QString HostSettingsFile()
{
    QMutexLocker lock(&session().mutex);
    if (!session().file.isEmpty())
        return session().file;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/erp-compras-extras/erp-client.ini");
}

void SetHostSettingsFile(const QString &path)
{
    QMutexLocker lock(&session().mutex);
    // Stored as an absolute path so that a later change of working directory does not move the
    // file. An empty path restores the default location.
    session().file = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
}

HostSettingsValues ReadHostSettings()
{
    // The initial values of v are the defaults: each read below passes the field's own value as
    // its fallback.
    HostSettingsValues v;
    const QString file = HostSettingsFile();
    const FileState state = inspect(file);
    // A missing file is normal and gives the defaults without a warning, unlike one that cannot be
    // read or parsed.
    if (state == FileState::Absent)
        return v;
    if (state != FileState::Usable) {
        qCWarning(lcSettings).noquote()
            << QStringLiteral("arquivo de configuração %1 ilegível ou malformado; usando os valores padrão").arg(file);
        return v;
    }
    QSettings s(file, QSettings::IniFormat);
    v.serverHost = readString(s, "appserver/host", v.serverHost);
    v.serverPort = readInt(s, "appserver/port", v.serverPort, 1, 65535);
    v.tokenFile = readString(s, "appserver/token_file", v.tokenFile);
    v.timeoutSeconds = readInt(s, "appserver/timeout_seconds", v.timeoutSeconds, 1, 24 * 3600);
    // QVariant takes an empty text, "0" and "false" as off and any other text as on.
    v.useTls = s.value(QStringLiteral("appserver/tls"), v.useTls).toBool();
    v.caFile = readString(s, "appserver/ca_file", v.caFile);
    v.databaseUrl = readString(s, "database/url", v.databaseUrl);
    v.passwordVariable = readString(s, "database/password_variable", v.passwordVariable);
    v.passwordFile = readString(s, "database/password_file", v.passwordFile);
    v.reportsFolder = readString(s, "reports/folder", v.reportsFolder);
    return v;
}

QString HostSettingsProblem()
{
    const QString file = HostSettingsFile();
    switch (inspect(file)) {
    case FileState::Absent:
    case FileState::Usable: return QString();
    case FileState::Unreadable:
        return QStringLiteral("Não foi possível ler o arquivo de configurações %1; usando os valores padrão.").arg(file);
    case FileState::Malformed: break;
    }
    // Both %1 markers are replaced by the single arg call, so the second one names the backup.
    return QStringLiteral("O arquivo de configurações %1 está malformado; usando os valores padrão. Corrija-o, ou "
                          "grave novas configurações em Arquivo > Configurações (o arquivo atual será guardado em "
                          "%1.bak).")
        .arg(file);
}

void WriteHostSettings(const HostSettingsValues &v)
{
    const QString file = HostSettingsFile();
    QDir().mkpath(QFileInfo(file).absolutePath());
    auto cannotWrite = [&file] {
        return std::runtime_error(
            QStringLiteral("Não foi possível gravar as configurações em %1.").arg(file).toStdString());
    };
    if (inspect(file) == FileState::Malformed) {
        // QSettings would merge into what it could parse and drop the rest: keep the file whole first.
        const QString backup = file + QStringLiteral(".bak");
        // QFile::copy does not overwrite, so an earlier backup has to go first. The original is
        // removed only after the copy succeeds, and a failure of either step throws before any
        // setting is written.
        QFile::remove(backup);
        if (!QFile::copy(file, backup) || !QFile::remove(file))
            throw cannotWrite();
        qCWarning(lcSettings).noquote()
            << QStringLiteral("arquivo de configuração malformado %1 guardado em %2").arg(file, backup);
    }
    QSettings s(file, QSettings::IniFormat);
    s.setValue(QStringLiteral("appserver/host"), v.serverHost);
    s.setValue(QStringLiteral("appserver/port"), v.serverPort);
    s.setValue(QStringLiteral("appserver/token_file"), v.tokenFile);
    s.setValue(QStringLiteral("appserver/timeout_seconds"), v.timeoutSeconds);
    s.setValue(QStringLiteral("appserver/tls"), v.useTls);
    s.setValue(QStringLiteral("appserver/ca_file"), v.caFile);
    s.setValue(QStringLiteral("database/url"), v.databaseUrl);
    s.setValue(QStringLiteral("database/password_variable"), v.passwordVariable);
    s.setValue(QStringLiteral("database/password_file"), v.passwordFile);
    s.setValue(QStringLiteral("reports/folder"), v.reportsFolder);
    // setValue changes only memory; sync writes the file, so the status is meaningful only after
    // it.
    s.sync();
    if (s.status() != QSettings::NoError)
        throw cannotWrite();
}

void SetSessionAppServer(const QString &host, int port)
{
    QMutexLocker lock(&session().mutex);
    // Host and port change under one lock, and ClearSessionAppServer resets both, so the host
    // alone can tell whether a session server is set.
    session().host = host;
    session().port = port;
}

void ClearSessionAppServer()
{
    QMutexLocker lock(&session().mutex);
    session().host.reset();
    session().port.reset();
}

bool HasSessionAppServer()
{
    QMutexLocker lock(&session().mutex);
    return session().host.has_value();
}

QString WebURL()
{
    {
        // The lock must end with this block: ReadHostSettings reaches HostSettingsFile, which
        // locks the same non-recursive mutex and would deadlock.
        QMutexLocker lock(&session().mutex);
        if (session().host)
            return *session().host;
    }
    return ReadHostSettings().serverHost;
}

int WebPort()
{
    {
        // Scoped for the same reason as in WebURL.
        QMutexLocker lock(&session().mutex);
        if (session().port)
            return *session().port;
    }
    return ReadHostSettings().serverPort;
}
