#pragma once
// The host's settings: an INI file (--config FILE, or the default location) read anew at every
// call, so a change made in the settings dialog applies to the next connect. Keys:
//   [appserver] host, port, token_file, timeout_seconds, tls, ca_file
//   [database]  url, password_variable, password_file
//   [reports]   folder (empty: the default next to the installed binaries)
#include <QString>

struct HostSettingsValues {
    QString serverHost = QStringLiteral("127.0.0.1");
    int serverPort = 8211;
    QString tokenFile;            // file holding the bearer token; empty: no token
    int timeoutSeconds = 120;     // per remote call
    bool useTls = false;          // HTTPS to the application server
    QString caFile;               // certificate authority to verify it with; empty: the system's
    QString databaseUrl;          // sqlite:PATH, postgresql://..., firebird://...
    QString passwordVariable = QStringLiteral("ERP_DB_PASSWORD");
    QString passwordFile;
    QString reportsFolder;        // report definitions; empty: the default folder
};

// The INI file in use: the one given with --config, else ~/.config/erp-compras-extras/erp-client.ini.
QString HostSettingsFile();
void SetHostSettingsFile(const QString &path);

// Reads the file anew. Missing keys, and values that are not valid (a port outside 1..65535),
// give the defaults above with a warning in the log; a malformed file gives all defaults.
HostSettingsValues ReadHostSettings();
// Writes values to the file. A file that cannot be parsed is first kept as FILE.bak (nothing the
// user wrote is lost) and then written anew. Throws std::runtime_error with a Portuguese message
// when it cannot.
void WriteHostSettings(const HostSettingsValues &values);
// Why the file in use cannot be read as written (unreadable or malformed), as a Portuguese text
// naming it; empty when it is fine or does not exist.
QString HostSettingsProblem();

// For this run only (erp-client --demo): the application server's address, overriding the file.
void SetSessionAppServer(const QString &host, int port);
void ClearSessionAppServer();
// Whether such an address is in force (WebURL and WebPort then ignore the file).
bool HasSessionAppServer();

// The application server's host address and port, read anew at every call.
QString WebURL();
int WebPort();
