// erp-admin: schema, database objects and demo data for the system's databases.
#include "server/admin/AdminCommand.h"

#include <QCoreApplication>

#include <cstdio>
#include <stdexcept>

// Exit codes tell scripts what happened: 0 for success, --help and a lone --version, 1 when the
// command itself fails, 2 for bad usage. Bare use prints the same text as --help, but to stderr
// and with code 2.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    if (args.isEmpty() || args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        std::fputs(adminUsage().toUtf8().constData(), args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? 2 : 0;
    }
    if (args == QStringList{QStringLiteral("--version")}) {
        std::fputs("erp-admin " ERP_VERSION "\n", stdout);
        return 0;
    }
    AdminCommand command;
    try {
        command = parseAdminCommand(args);
    } catch (const std::invalid_argument &e) {
        std::fprintf(stderr, "%s\n\n%s", e.what(), adminUsage().toUtf8().constData());
        return 2;
    }
    // The command line has already been accepted here, so a failure prints its message without the
    // usage text.
    try {
        std::fputs(runAdminCommand(command).toUtf8().constData(), stdout);
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "erp-admin: %s\n", e.what());
        return 1;
    }
}
