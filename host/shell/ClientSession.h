#pragma once
// What the client sets up around its main window for a run: the host database connection
// (dtbGeral) and, with --demo, the embedded SQLite demo database and an erp-appserver child on a
// free loopback port that this run talks to.
#include <QString>
#include <memory>

class AppServerProcess;

class ClientSession {
public:
    ClientSession();
    ~ClientSession(); // stops the server child, closes the host connection

    // --demo: creates the SQLite file if missing, starts the server child over it and points WebURL /
    // WebPort at it for this run. Throws std::runtime_error with a Portuguese message.
    void startDemo(const QString &sqlitePath);
    bool demoServerRunning() const;

    // Opens the host database connection from the demo file or the settings' URL. Throws
    // std::runtime_error (DatabaseError) when it cannot; does nothing when no URL is configured.
    void openHostDatabase();
    QString databaseUrl() const;

    // The demo database's default place: ~/.local/share/erp-compras-extras/demo.sqlite.
    static QString defaultDemoPath();

private:
    std::unique_ptr<AppServerProcess> server_;
    QString demoUrl_;
    bool databaseOpen_ = false;
};
