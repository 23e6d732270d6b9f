// erp-client: the host application.
//   erp-client [--config FILE] [--demo [DBFILE]] [--help] [--version]
#include <QCommandLineParser>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QTranslator>

#include "host/core/HostSettings.h"
#include "host/shell/ClientMainWindow.h"
#include "host/shell/ClientSession.h"
#include "host/shell/ErpApplication.h"
#include "host/core/ModalInteraction.h"
#include "host/ui/QtInteraction.h"

namespace {

struct Options {
    QCommandLineOption config{QStringLiteral("config"), QStringLiteral("Arquivo de configurações (INI)."),
                              QStringLiteral("ARQUIVO")};
    // Takes no value of its own: the word after --demo is a positional argument, read as the
    // database file.
    QCommandLineOption demo{QStringLiteral("demo"),
                            QStringLiteral("Usa o banco SQLite de demonstração (criado se faltar) e um servidor de "
                                           "aplicação próprio em 127.0.0.1.")};
};

void describe(QCommandLineParser &parser, const Options &options)
{
    parser.setApplicationDescription(QStringLiteral("ERP: aplicativo cliente"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(options.config);
    parser.addOption(options.demo);
    parser.addPositionalArgument(QStringLiteral("BANCO"), QStringLiteral("Arquivo SQLite de demonstração (com --demo)."),
                                 QStringLiteral("[BANCO]"));
}

} // namespace

// Parses the arguments, starts the application object, points the settings at the chosen file,
// then builds session, window and message handler before it starts the demo and opens the
// database. Returns 2 for arguments it refuses, 0 after help or version, otherwise the event
// loop's result.
int main(int argc, char **argv)
{
    // The command line is read before the GUI starts, so that --help, --version and a bad option
    // need no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    Options options;
    describe(parser, options);
    // parse only reports: unlike process, it neither prints nor exits and needs no application
    // object, so help, version and errors are handled by hand below.
    if (!parser.parse(arguments)) {
        fprintf(stderr, "erp-client: %s\n\n%s", qPrintable(parser.errorText()), qPrintable(parser.helpText()));
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        fputs("erp-client " ERP_VERSION "\n", stdout);
        return 0;
    }

    ErpApplication app(argc, argv);

    // Puts texts that Qt itself supplies into Portuguese. If the translation cannot be loaded they
    // stay as they are and the client goes on. The translator must exist as long as it is in use,
    // so it lives in main through exec.
    QTranslator qtTranslations;
    if (qtTranslations.load(QLocale(QStringLiteral("pt_BR")), QStringLiteral("qtbase"), QStringLiteral("_"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTranslations);

    const QCommandLineOption &config = options.config;
    const QCommandLineOption &demo = options.demo;
    // erp-client teste.sqlite is refused, erp-client --demo teste.sqlite is accepted.
    if (!parser.positionalArguments().isEmpty() && !parser.isSet(demo)) {
        fprintf(stderr, "%s\n", qPrintable(QStringLiteral("erp-client: o arquivo de banco só é aceito com --demo.")));
        return 2;
    }
    // Done before the session and the window exist, so the settings reads that follow use the
    // chosen file. A missing file only warns.
    if (parser.isSet(config)) {
        SetHostSettingsFile(parser.value(config));
        if (!QFileInfo::exists(HostSettingsFile()))
            qWarning().noquote() << QStringLiteral("erp-client: o arquivo de configurações %1 não existe; usando os "
                                                   "valores padrão (Arquivo > Configurações o cria).")
                                        .arg(HostSettingsFile());
    }

    ClientSession session; // outlives the window: the server child stops after the screens are gone
    ClientMainWindow window;
    // Set before the first message below; it takes the window's address, so the window has to
    // exist by now.
    SetInteraction(std::make_unique<QtInteraction>(&window));
    window.show();
    if (const QString problem = HostSettingsProblem(); !problem.isEmpty())
        Interaction().message(TMsgDlgType::mtWarning, problem);

    // Runs before connect, which reads the server address and database URL set here. With no file
    // given, value(0) is an empty string and startDemo takes its default path. A failure is shown
    // and the client carries on.
    if (parser.isSet(demo)) {
        try {
            session.startDemo(parser.positionalArguments().value(0));
        } catch (const std::exception &e) {
            Interaction().message(TMsgDlgType::mtError,
                                  QStringLiteral("Não foi possível iniciar o ambiente de demonstração.\n\n%1")
                                      .arg(QString::fromUtf8(e.what())));
        }
    }
    // Used at start and again after each save. A failed opening is shown, and the status text is
    // still brought up to date.
    const auto connect = [&session, &window] {
        try {
            session.openHostDatabase();
        } catch (const std::exception &e) {
            Interaction().message(TMsgDlgType::mtError, QString::fromUtf8(e.what()));
        }
        QString status = QStringLiteral("Servidor de aplicação: %1:%2").arg(WebURL()).arg(WebPort());
        if (session.databaseUrl().isEmpty()) {
            // The screens' lookups read the database: say why they will fail before the user meets it.
            status += QStringLiteral(" · Banco de dados não configurado (Arquivo > Configurações, ou --demo)");
            qWarning().noquote() << QStringLiteral("erp-client: nenhum banco de dados configurado em %1")
                                        .arg(HostSettingsFile());
        }
        window.setStatusText(status);
    };
    connect();
    // New settings take effect at once: the database they name is opened (the screens open later
    // read it) and the status says where the client now stands.
    window.OnSettingsSaved = connect;

    const int rc = app.exec();
    // Drops the object that was given the window's address while the window still exists; the
    // window is destroyed only when main returns.
    SetInteraction(nullptr);
    return rc;
}
