/*
 * Turns the command line and an optional INI file into one checked ServerOptions, or throws
 * OptionsError. The arguments are first collected as text; then the file's values are applied,
 * then the command line's, both through the same converter, so ranges and messages do not depend
 * on the source. Rules that span several settings come last, once all values are in: inherited
 * deadlines, the required database, the TLS pair and the token needed outside loopback.
 */
#include "server/config/ServerOptions.h"

#include "server/http/BearerToken.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <algorithm>
#include <arpa/inet.h>
#include <map>

namespace appserver {

namespace {

// Options that take a value, as on the command line and as INI keys (without the dashes).
const QStringList kValueOptions = {
    QStringLiteral("listen"),      QStringLiteral("database"),      QStringLiteral("db-password-file"),
    QStringLiteral("db-password-env"), QStringLiteral("token-file"), QStringLiteral("tls-cert"),
    QStringLiteral("tls-key"),     QStringLiteral("log-level"),     QStringLiteral("threads"),
    QStringLiteral("max-body-mib"), QStringLiteral("timeout"),      QStringLiteral("keep-alive"),
    QStringLiteral("io-threads"),  QStringLiteral("queue"),         QStringLiteral("head-timeout"),
    QStringLiteral("body-timeout"), QStringLiteral("write-timeout"), QStringLiteral("max-header-kib"),
    QStringLiteral("max-header-fields"), QStringLiteral("max-connections"),
    QStringLiteral("max-connections-per-address"),
};

// Zero is refused along with negatives, so a default of 0 with a special meaning, as in ioThreads,
// can be had only by leaving the option out.
int positiveInt(const QString &name, const QString &value, int max)
{
    bool ok = false;
    const int n = value.toInt(&ok);
    if (!ok || n < 1 || n > max)
        throw OptionsError(QStringLiteral("Valor inválido para --%1: %2 (use um inteiro de 1 a %3).")
                               .arg(name, value)
                               .arg(max));
    return n;
}

// Splits at the last colon, since an IPv6 host holds colons of its own: [::1]:8211 gives host
// [::1], then ::1 without its brackets, and port 8211.
void parseListen(const QString &text, ServerOptions &options)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        throw OptionsError(QStringLiteral("Endereço inválido em --listen: %1 (use HOST:PORTA).").arg(text));
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const int port = text.mid(colon + 1).toInt(&ok);
    // Port 0 passes, as it asks for any free port; the host is tested again because [] becomes
    // empty once its brackets are gone.
    if (!ok || port < 0 || port > 65535 || host.isEmpty())
        throw OptionsError(QStringLiteral("Endereço inválido em --listen: %1 (use HOST:PORTA).").arg(text));
    options.listenHost = host;
    options.listenPort = port;
}

// Returns the trimmed text of the whole file, so a final newline does not become part of it.
// parseTokenFile serves only as a check here: its result is dropped and its error text goes into
// the message.
QString readToken(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw OptionsError(QStringLiteral("Não foi possível ler o arquivo de token %1.").arg(path));
    const QString token = QString::fromUtf8(file.readAll()).trimmed();
    if (token.isEmpty())
        throw OptionsError(QStringLiteral("O arquivo de token %1 está vazio.").arg(path));
    std::string error;
    if (parseTokenFile(token.toStdString(), error).empty())
        throw OptionsError(QStringLiteral("Arquivo de token %1 inválido: %2.").arg(path, QString::fromStdString(error)));
    return token;
}

// Stores one setting under its option name. A name with no branch here is ignored without an
// error, so callers check it against kValueOptions first, and a new option needs an entry in both
// places.
void apply(const QString &name, const QString &value, ServerOptions &o)
{
    // The body limit is widened to qint64 before multiplying: 4096 MiB is 4294967296 bytes, too
    // much for a 32-bit int. The header limit tops out at 1024 * 1024 = 1048576 and fits.
    if (name == QLatin1String("listen")) parseListen(value, o);
    else if (name == QLatin1String("database")) o.databaseUrl = value;
    else if (name == QLatin1String("db-password-file")) o.databasePasswordFile = value;
    else if (name == QLatin1String("db-password-env")) o.databasePasswordVariable = value;
    else if (name == QLatin1String("token-file")) o.tokenFile = value;
    else if (name == QLatin1String("tls-cert")) o.tlsCertificate = value;
    else if (name == QLatin1String("tls-key")) o.tlsKey = value;
    else if (name == QLatin1String("threads")) o.threads = positiveInt(name, value, 1024);
    else if (name == QLatin1String("max-body-mib")) o.maxBodyBytes = qint64(positiveInt(name, value, 4096)) * 1024 * 1024;
    else if (name == QLatin1String("timeout")) o.timeoutSeconds = positiveInt(name, value, 3600);
    else if (name == QLatin1String("keep-alive")) o.keepAliveSeconds = positiveInt(name, value, 3600);
    else if (name == QLatin1String("io-threads")) o.ioThreads = positiveInt(name, value, 256);
    else if (name == QLatin1String("queue")) o.queueLimit = positiveInt(name, value, 1000000);
    else if (name == QLatin1String("head-timeout")) o.headTimeoutSeconds = positiveInt(name, value, 3600);
    else if (name == QLatin1String("body-timeout")) o.bodyTimeoutSeconds = positiveInt(name, value, 3600);
    else if (name == QLatin1String("write-timeout")) o.writeTimeoutSeconds = positiveInt(name, value, 3600);
    else if (name == QLatin1String("max-header-kib")) o.maxHeaderBytes = positiveInt(name, value, 1024) * 1024;
    else if (name == QLatin1String("max-header-fields")) o.maxHeaderFields = positiveInt(name, value, 10000);
    else if (name == QLatin1String("max-connections")) o.maxConnections = positiveInt(name, value, 1000000);
    else if (name == QLatin1String("max-connections-per-address"))
        o.maxConnectionsPerAddress = positiveInt(name, value, 1000000);
    else if (name == QLatin1String("log-level")) {
        if (!parseLogLevel(value.toStdString(), o.logLevel))
            throw OptionsError(QStringLiteral("Nível de log inválido: %1 (use error, warning, info ou debug).").arg(value));
    }
}

} // namespace

// Judges the text alone and resolves no names: apart from the exact word localhost, a host name
// counts as not loopback even if it leads to 127.0.0.1. parseServerOptions then asks for a token.
bool isLoopbackHost(const QString &host)
{
    if (host == QLatin1String("localhost"))
        return true;
    const QByteArray text = host.toLatin1();
    unsigned char v4[4];
    if (inet_pton(AF_INET, text.constData(), v4) == 1)
        return v4[0] == 127;
    unsigned char v6[16];
    if (inet_pton(AF_INET6, text.constData(), v6) == 1) {
        static const unsigned char loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        return std::equal(v6, v6 + 16, loopback);
    }
    return false;
}

// Only the port is filled in from its constant. The other defaults are plain text and must be
// changed by hand together with those in ServerOptions.
QString serverUsage()
{
    return QStringLiteral(
        "Uso: erp-appserver [opções]   (--help: este texto; --version: a versão)\n"
        "  --listen HOST:PORTA     endereço (padrão 127.0.0.1:%1; porta 0 escolhe uma livre)\n"
        "  --database URL          sqlite:ARQUIVO, postgresql://USUARIO@HOST:PORTA/BANCO,\n"
        "                          firebird://USUARIO@HOST:PORTA/CAMINHO\n"
        "  --db-password-file ARQ  senha do banco num arquivo legível só pelo dono\n"
        "  --db-password-env VAR   variável de ambiente com a senha (padrão ERP_DB_PASSWORD)\n"
        "  --token-file ARQ        token exigido em Authorization: Bearer (obrigatório fora do loopback)\n"
        "  --tls-cert ARQ --tls-key ARQ   HTTPS com este certificado e chave\n"
        "  --config ARQ            arquivo INI com as mesmas chaves, sem os traços\n"
        "  --log-level NÍVEL       error, warning, info (padrão) ou debug\n"
        "  --threads N             trabalhadores do banco de dados (padrão 64)\n"
        "  --io-threads N          threads de rede, que leem pedidos e escrevem respostas (padrão: uma por núcleo)\n"
        "  --queue N               chamadas à espera de um trabalhador; além disso: servidor ocupado (padrão 1024)\n"
        "  --max-body-mib N        corpo do pedido e pacote de dados, em MiB (padrão 64)\n"
        "  --head-timeout S        prazo para chegar o cabeçalho inteiro do pedido (padrão 10)\n"
        "  --body-timeout S        prazo para chegar o corpo inteiro do pedido (padrão: --timeout)\n"
        "  --write-timeout S       prazo para o cliente receber a resposta (padrão: --timeout)\n"
        "  --timeout S             padrão dos dois prazos acima (padrão 30)\n"
        "  --keep-alive S          conexão ociosa fechada após S segundos (padrão 30)\n"
        "  --max-header-kib N      tamanho máximo do cabeçalho do pedido, em KiB (padrão 16)\n"
        "  --max-header-fields N   campos de cabeçalho por pedido (padrão 64)\n"
        "  --max-connections N     conexões abertas ao todo (padrão 10000)\n"
        "  --max-connections-per-address N   conexões abertas por endereço de cliente (padrão 4096)\n")
        .arg(kDefaultPort);
}

// Each option here needs a value, so --help or --version reaching this function ends in an
// OptionsError. A repeated option overwrites the earlier one.
ServerOptions parseServerOptions(const QStringList &args)
{
    std::map<QString, QString> given;
    QString configFile;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString arg = args[i];
        if (!arg.startsWith(QLatin1String("--")))
            throw OptionsError(QStringLiteral("Argumento inesperado: %1").arg(arg));
        arg = arg.mid(2);
        QString value;
        // Only the first = splits, so a value may contain more of them: --database=a=b gives the
        // value a=b.
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            value = arg.mid(eq + 1);
            arg = arg.left(eq);
        } else if (i + 1 < args.size()) {
            // The next argument is taken whatever it looks like: in --threads --queue, the value
            // of threads is --queue, which positiveInt later refuses.
            value = args[++i];
        } else {
            throw OptionsError(QStringLiteral("Falta o valor de --%1.").arg(arg));
        }
        // config is not in kValueOptions, so the same key inside the INI file is refused as
        // unknown and files cannot chain.
        if (arg == QLatin1String("config"))
            configFile = value;
        else if (kValueOptions.contains(arg))
            given[arg] = value;
        else
            throw OptionsError(QStringLiteral("Opção desconhecida: --%1").arg(arg));
    }
    ServerOptions options;
    if (!configFile.isEmpty()) {
        // QSettings treats a missing file as an empty one and reports no error, so a mistyped path
        // must be caught here.
        if (!QFileInfo::exists(configFile))
            throw OptionsError(QStringLiteral("Arquivo de configuração não encontrado: %1").arg(configFile));
        QSettings ini(configFile, QSettings::IniFormat);
        if (ini.status() != QSettings::NoError)
            throw OptionsError(QStringLiteral("Arquivo de configuração inválido: %1").arg(configFile));
        for (const QString &key : ini.allKeys()) {
            // Group names are dropped: threads under [pool] arrives as pool/threads and is read as
            // threads.
            const QString name = key.section(QLatin1Char('/'), -1);
            if (!kValueOptions.contains(name))
                throw OptionsError(QStringLiteral("Chave desconhecida no arquivo de configuração: %1").arg(key));
            // A value overridden on the command line is not even converted, so a bad one in the
            // file does not stop the start.
            if (!given.count(name))
                apply(name, ini.value(key).toString(), options);
        }
    }
    for (const auto &[name, value] : given)
        apply(name, value, options);
    // --timeout is the default of the body and write deadlines given neither way.
    QStringList fileKeys;
    if (!configFile.isEmpty())
        for (const QString &key : QSettings(configFile, QSettings::IniFormat).allKeys())
            fileKeys << key.section(QLatin1Char('/'), -1);
    const auto set = [&](const char *name) { return given.count(QLatin1String(name)) || fileKeys.contains(QLatin1String(name)); };
    // With --timeout 60 and body-timeout = 5 in the file, the body deadline stays 5 and the write
    // deadline becomes 60.
    if (!set("body-timeout"))
        options.bodyTimeoutSeconds = options.timeoutSeconds;
    if (!set("write-timeout"))
        options.writeTimeoutSeconds = options.timeoutSeconds;
    if (options.databaseUrl.isEmpty())
        throw OptionsError(QStringLiteral("Informe o banco de dados com --database URL."));
    if (options.tlsCertificate.isEmpty() != options.tlsKey.isEmpty())
        throw OptionsError(QStringLiteral("Para HTTPS informe --tls-cert e --tls-key juntos."));
    if (!options.tokenFile.isEmpty())
        options.token = readToken(options.tokenFile);
    // Must follow the reading of the token file. readToken never returns empty text, so an empty
    // token here means that no token file was named.
    if (!isLoopbackHost(options.listenHost) && options.token.isEmpty())
        throw OptionsError(QStringLiteral("Recusado: para escutar em %1 (fora do loopback) configure um token com "
                                          "--token-file.")
                               .arg(options.listenHost));
    return options;
}

} // namespace appserver
