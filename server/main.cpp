// erp-appserver: hosts the remote module Cmp08100.rdmFornCmpExtra over JSON-RPC/HTTP.
#include "host/db/DatabaseError.h"
#include "server/config/ServerOptions.h"
#include "server/db/SqliteMutexes.h"
#include "server/db/ThreadSessions.h"
#include "server/http/HttpServer.h"
#include "server/log/Log.h"
#include "server/module/FornCmpExtraModule.h"
#include "server/rpc/RpcDispatcher.h"

#include <QCoreApplication>
#include <sqlite3.h>
#include <csignal>
#include <malloc.h>
#include <cstdio>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>

using namespace appserver;

int main(int argc, char **argv)
{
    // SQLite's allocation statistics take one process-wide mutex on every allocation, which
    // serialises the workers; nothing here reads them. Must precede any use of SQLite.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    useSpinningSqliteMutexes();
    // Blocks of a large answer (its rows, packet and reply, megabytes each) are mapped on their
    // own and unmapped when freed. The default threshold rises after the first such block is
    // freed, and later ones would stay in a worker's heap, holding their pages after the call.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);

    // Signals go to one waiting thread, which stops the server cleanly.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    // Every connection is a descriptor, not a thread: allow as many as the system lets us.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(serverUsage().toUtf8().constData(), stdout);
        return 0;
    }
    if (args.contains(QStringLiteral("--version"))) {
        std::fputs("erp-appserver " ERP_VERSION "\n", stdout);
        return 0;
    }

    ServerOptions options;
    DatabaseSettings settings;
    try {
        options = parseServerOptions(args);
        settings.url = DatabaseUrl::parse(options.databaseUrl);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "erp-appserver: %s\n\n%s", e.what(), serverUsage().toUtf8().constData());
        return 2;
    }
    setLogLevel(options.logLevel);
    settings.open.password.passwordFile = options.databasePasswordFile;
    if (!options.databasePasswordVariable.isEmpty())
        settings.open.password.environmentVariable = options.databasePasswordVariable;

    ThreadSessions sessions(settings);
    RpcDispatcher dispatcher;
    dispatcher.addModule(std::make_shared<FornCmpExtraModule>([&sessions]() -> DbSession & { return sessions.current(); },
                                                              options.maxBodyBytes));

    int port = 0;
    std::unique_ptr<HttpServer> http;
    try {
        http = std::make_unique<HttpServer>(options, dispatcher, [&sessions] { return sessions.current().healthy(); });
        port = http->bind();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "erp-appserver: %s\n", e.what());
        return 2;
    }
    const std::string where = options.listenHost.toStdString() + ":" + std::to_string(port);
    const std::string database = settings.url.toString().toStdString();
    if (!sessions.current().healthy())
        logLine(LogLevel::Warning, "database " + database + " is not reachable yet; calls fail with -32001 until it is");
    sessions.releaseCurrent();

    std::printf("listening on %s\n", where.c_str());
    std::fflush(stdout);
    logLine(LogLevel::Info, "erp-appserver listening on " + where + (options.tlsCertificate.isEmpty() ? "" : " (TLS)")
                                + ", database " + database + ", " + std::to_string(options.threads) + " workers"
                                + (options.token.isEmpty() ? "" : ", bearer token required"));

    std::thread signalWaiter([&] {
        int received = 0;
        sigwait(&stopSignals, &received);
        if (received == SIGINT || received == SIGTERM)
            logLine(LogLevel::Info, "stopping on signal " + std::to_string(received));
        http->stop();
    });
    const bool served = http->run();
    pthread_kill(signalWaiter.native_handle(), SIGTERM);
    signalWaiter.join();
    http.reset();
    return served ? 0 : 1;
}
