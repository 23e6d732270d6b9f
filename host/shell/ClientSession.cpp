/*
 * Sets up and tears down what a client run needs around its window. startDemo, when used, must
 * come before openHostDatabase, because it sets the URL that databaseUrl prefers over the
 * settings. The destructor undoes only what succeeded: databaseOpen_ and server_ are set after the
 * opening and the start have returned.
 */
#include "host/shell/ClientSession.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#include "host/core/HostSettings.h"
#include "host/db/DatabaseConnection.h"
#include "host/db/HostConnection.h"
#include "host/net/AppServerProcess.h"

Q_LOGGING_CATEGORY(lcSession, "erp.client")

ClientSession::ClientSession() = default;

ClientSession::~ClientSession()
{
    if (databaseOpen_)
        closeDatabase(QString::fromLatin1(kHostConnectionName));
    if (server_) {
        server_->stop();
        ClearSessionAppServer();
    }
}

QString ClientSession::defaultDemoPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/erp-compras-extras/demo.sqlite");
}

void ClientSession::startDemo(const QString &sqlitePath)
{
    // A relative path is made absolute so that this process and the server child name the same
    // file: teste.sqlite given in /tmp becomes sqlite:/tmp/teste.sqlite.
    const QString path = QFileInfo(sqlitePath.isEmpty() ? defaultDemoPath() : sqlitePath).absoluteFilePath();
    if (EnsureDemoDatabase(path))
        qCInfo(lcSession).noquote() << "banco de demonstração criado em" << path;
    demoUrl_ = QStringLiteral("sqlite:") + path;
    // Held locally until it has started: if start throws, server_ stays as it was and the
    // session's server address is not changed.
    auto server = std::make_unique<AppServerProcess>();
    server->start(LocateErpBinary(QStringLiteral("erp-appserver")), demoUrl_);
    SetSessionAppServer(server->host(), server->port());
    qCInfo(lcSession).noquote() << "servidor de aplicação de demonstração em"
                                << QStringLiteral("%1:%2").arg(server->host()).arg(server->port());
    server_ = std::move(server);
}

bool ClientSession::demoServerRunning() const
{
    return server_ && server_->running();
}

QString ClientSession::databaseUrl() const
{
    return demoUrl_.isEmpty() ? ReadHostSettings().databaseUrl : demoUrl_;
}

void ClientSession::openHostDatabase()
{
    const QString url = databaseUrl();
    if (url.isEmpty())
        return;
    const HostSettingsValues settings = ReadHostSettings();
    DatabaseOpenOptions options;
    options.password.environmentVariable = settings.passwordVariable;
    options.password.passwordFile = settings.passwordFile;
    openDatabase(url, QString::fromLatin1(kHostConnectionName), options);
    databaseOpen_ = true;
}
