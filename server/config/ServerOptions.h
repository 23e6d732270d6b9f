// erp-appserver settings: command line, optionally over an INI file (--config); the command
// line wins.
#pragma once

#include "server/log/Log.h"

#include <QString>
#include <QStringList>
#include <stdexcept>

namespace appserver {

inline constexpr int kDefaultPort = 8211;

struct ServerOptions
{
    QString listenHost = QStringLiteral("127.0.0.1");
    int listenPort = kDefaultPort;       // 0 = any free port
    QString databaseUrl;
    QString databasePasswordFile;
    QString databasePasswordVariable;    // empty = the default variable
    QString tokenFile;
    QString token;                       // text of tokenFile (format: BearerToken.h); never logged
    QString tlsCertificate;
    QString tlsKey;
    LogLevel logLevel = LogLevel::Info;
    int threads = 64;                    // workers; each holds one database connection when used
    qint64 maxBodyBytes = 64LL * 1024 * 1024;
    int timeoutSeconds = 30;             // reading a request, writing a response
    int keepAliveSeconds = 30;           // idle keep-alive connections are closed after this
};

class OptionsError : public std::runtime_error
{
public:
    explicit OptionsError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// args without the program name. Reads the token file. Throws OptionsError (Portuguese).
ServerOptions parseServerOptions(const QStringList &args);

bool isLoopbackHost(const QString &host);

// Usage text for --help.
QString serverUsage();

} // namespace appserver
