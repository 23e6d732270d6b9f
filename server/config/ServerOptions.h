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
    int threads = 64;                    // database workers; each holds one database connection when used
    int ioThreads = 0;                   // threads that read requests and write answers; 0 = one per hardware thread
    int queueLimit = 1024;               // calls waiting for a database worker; more are refused as busy
    qint64 maxBodyBytes = 64LL * 1024 * 1024;  // request bodies, and the data packets they carry
    int timeoutSeconds = 30;             // default of the body and write deadlines
    int headTimeoutSeconds = 10;         // a request head must arrive whole within this
    int bodyTimeoutSeconds = 30;         // a request body must arrive whole within this
    int writeTimeoutSeconds = 30;        // an answer must be taken by the client within this
    int keepAliveSeconds = 30;           // idle keep-alive connections are closed after this
    int maxHeaderBytes = 16 * 1024;      // request line and header fields together
    int maxHeaderFields = 64;
    int maxConnections = 10000;          // open connections in all; more are closed at once
    int maxConnectionsPerAddress = 4096; // open connections from one client address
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
