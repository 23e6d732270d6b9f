#pragma once
// End-to-end fixture of the main screen: a temporary SQLite database with a small known set of
// states, municipalities and suppliers, the host connection "dtbGeral" on it, and a real
// erp-appserver child on 127.0.0.1 whose per-request log lines are counted per method.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

class TestAppServer {
public:
    ~TestAppServer() { stop(); }
    // Starts erp-appserver --listen 127.0.0.1:0 --database url; throws std::runtime_error on failure.
    void start(const QString &databaseUrl, const QString &logPath);
    void stop();
    QString host() const { return host_; }
    int port() const { return port_; }
    // Requests of method the server has logged so far.
    int calls(const QString &method) const;
    // Marks the current log position; calls() counts from there.
    void resetCounts();

private:
    QProcess process_;
    QString logPath_;
    qint64 logStart_ = 0;
    QString host_;
    int port_ = 0;
};

class TestDatabase {
public:
    // Creates the schema and the fixture rows, and opens the host connection on the file.
    void create();
    void close();
    QString url() const { return QStringLiteral("sqlite:") + path_; }
    QString dir() const { return dir_.path(); }
    // Runs a statement on the host connection; throws std::runtime_error on failure.
    void exec(const QString &sql, const QVariantList &values = {}) const;
    int count(const QString &sql, const QVariantList &values = {}) const;

private:
    QTemporaryDir dir_;
    QString path_;
};
