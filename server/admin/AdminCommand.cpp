/*
 * Turns command-line words into a database administration command and carries it out.
 * parseAdminCommand only checks and stores the arguments, so a mistyped option is refused before
 * any database is touched. runAdminCommand then opens the URL and either reads the schema version
 * or brings the schema up to date, loading sample rows after that for demo. Wrong arguments throw
 * std::invalid_argument with a message for the user, and the result comes back as text, leaving
 * the output to the caller.
 */
#include "server/admin/AdminCommand.h"

#include "host/db/DatabaseConnection.h"
#include "host/db/DatabaseError.h"
#include "host/db/DatabaseUrl.h"

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

namespace {

// Empty text, letters and numbers too large for an int all make toInt fail, so they get the same
// message as a number below the minimum. With a minimum of 0, "0" passes and "-1" is refused.
int positiveNumber(const QString &option, const QString &text, int minimum)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < minimum)
        throw std::invalid_argument(QStringLiteral("Valor inválido para %1: \"%2\" (esperado um número inteiro a partir "
                                                   "de %3).")
                                        .arg(option, text)
                                        .arg(minimum)
                                        .toStdString());
    return n;
}

}  // namespace

QString adminUsage()
{
    return QStringLiteral(
        "Uso: erp-admin COMANDO URL [opções]\n"
        "Comandos:\n"
        "  init URL     cria ou atualiza as tabelas e os objetos do banco (pode rodar de novo)\n"
        "  demo URL     faz o init e carrega estados, municípios e fornecedores de demonstração\n"
        "  version URL  mostra a versão do esquema gravada no banco\n"
        "URL: sqlite:ARQUIVO | postgresql://USUARIO@SERVIDOR:PORTA/BANCO |\n"
        "     firebird://USUARIO@SERVIDOR:PORTA/ARQUIVO-OU-ALIAS\n"
        "Opções:\n"
        "  --password-env VAR    variável de ambiente com a senha (padrão ERP_DB_PASSWORD)\n"
        "  --password-file ARQ   arquivo com a senha, legível só pelo dono\n"
        "  --suppliers N         fornecedores de demonstração (padrão 300)\n"
        "  --per-supplier N      municípios atendidos por fornecedor (padrão 3)\n"
        "  --seed N              semente dos dados sintéticos (padrão 8100)\n"
        "  --help                este texto; --version: a versão do programa\n");
}

AdminCommand parseAdminCommand(const QStringList &args)
{
    AdminCommand c;
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // Takes the next argument and moves i onto it, so the loop does not read it again as a
        // word of its own. For "--suppliers 10 demo", i goes from 0 to 1 here and the loop
        // continues at "demo". The next argument is taken whatever it looks like, even when it
        // starts with "--".
        auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                throw std::invalid_argument(QStringLiteral("A opção %1 precisa de um valor.").arg(a).toStdString());
            return args[++i];
        };
        if (a == QLatin1String("--password-env"))
            c.password.environmentVariable = value();
        else if (a == QLatin1String("--password-file"))
            c.password.passwordFile = value();
        else if (a == QLatin1String("--suppliers"))
            c.demo.suppliers = positiveNumber(a, value(), 0);
        else if (a == QLatin1String("--per-supplier"))
            c.demo.municipalitiesPerSupplier = positiveNumber(a, value(), 0);
        else if (a == QLatin1String("--seed"))
            c.demo.seed = static_cast<quint32>(positiveNumber(a, value(), 0));
        else if (a.startsWith(QLatin1String("--")))
            throw std::invalid_argument(QStringLiteral("Opção desconhecida: %1").arg(a).toStdString());
        else
            positional << a;
    }
    // Options may stand before, between or after the two plain words, since only these are
    // collected. Their order counts: command first, then URL.
    if (positional.size() != 2)
        throw std::invalid_argument("Informe o comando e a URL do banco de dados.");
    c.action = positional[0];
    c.url = positional[1];
    if (c.action != QLatin1String("init") && c.action != QLatin1String("demo") && c.action != QLatin1String("version"))
        throw std::invalid_argument(QStringLiteral("Comando desconhecido: %1").arg(c.action).toStdString());
    return c;
}

namespace {

// A new SQLite file is created readable and writable by its owner only, before SQLite opens it:
// it holds the company's data. SQLite gives its WAL and shared-memory files the mode of the
// database file, so they follow.
void createPrivateSqliteFile(const QString &url)
{
    DatabaseUrl parsed;
    try {
        parsed = DatabaseUrl::parse(url);
    } catch (const std::exception &) {
        return;  // openDatabase reports the malformed URL
    }
    // An in-memory database has no file to protect, and an existing file keeps the mode it has.
    if (parsed.engine != DatabaseEngine::SQLite || parsed.database == QLatin1String(":memory:")
        || QFileInfo::exists(parsed.database))
        return;
    const QByteArray path = QFile::encodeName(parsed.database);
    // O_EXCL makes the call fail if the file has appeared since the check above, so an existing
    // file is never opened here. A failure is not reported at this point; openDatabase comes next
    // and works with whatever is there. The empty file left behind is valid for SQLite, which
    // treats zero bytes as a new database.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

} // namespace

QString runAdminCommand(const AdminCommand &c)
{
    // Must run before openDatabase, otherwise SQLite would create the file itself with its default
    // mode.
    if (c.action != QLatin1String("version"))
        createPrivateSqliteFile(c.url);
    static const QString kConnection = QStringLiteral("erp-admin");
    DatabaseOpenOptions options;
    options.password = c.password;
    // version only reads, so it asks for no file to be created; a mistyped path should not leave a
    // new database behind.
    options.createSqliteFile = c.action != QLatin1String("version");
    QString out;
    {
        // db lives in this inner block so that it is gone before closeDatabase runs: Qt expects no
        // QSqlDatabase copy to be in use when a connection is removed.
        QSqlDatabase db = openDatabase(c.url, kConnection, options);
        const QString name = databaseDisplayName(db);
        if (c.action == QLatin1String("version")) {
            out = QStringLiteral("%1: esquema versão %2 (este programa: %3)\n")
                      .arg(name)
                      .arg(schemaVersion(db))
                      .arg(kSchemaVersion);
        } else {
            // Read before initSchema, since afterwards the old version could no longer be told.
            // initSchema runs even when the versions already match; the comparison only selects
            // the message.
            const int before = schemaVersion(db);
            initSchema(db);
            out = before == kSchemaVersion
                      ? QStringLiteral("%1: esquema já na versão %2; objetos do banco conferidos.\n").arg(name).arg(kSchemaVersion)
                      : QStringLiteral("%1: esquema criado/atualizado da versão %2 para %3.\n")
                            .arg(name)
                            .arg(before)
                            .arg(kSchemaVersion);
            if (c.action == QLatin1String("demo")) {
                // Runs after initSchema because the sample rows need the tables. Its counts are
                // added to the schema message, so demo returns two lines.
                const DemoCounts n = loadDemoData(db, c.demo);
                out += QStringLiteral("%1: incluídos %2 estados, %3 municípios, %4 fornecedores e %5 fornecedores por "
                                      "município.\n")
                           .arg(name)
                           .arg(n.states)
                           .arg(n.municipalities)
                           .arg(n.suppliers)
                           .arg(n.supplierMunicipalities);
            }
        }
    }
    closeDatabase(kConnection);
    return out;
}
