#include "MainScreenFixture.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <stdexcept>

#include "host/db/DatabaseConnection.h"
#include "host/db/HostConnection.h"
#include "host/db/Schema.h"
#include "host/net/AppServerProcess.h"

void TestAppServer::start(const QString &databaseUrl, const QString &logPath)
{
    logPath_ = logPath;
    process_.setStandardErrorFile(logPath);
    process_.start(LocateErpBinary(QStringLiteral("erp-appserver")),
                   {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--database"),
                    databaseUrl, QStringLiteral("--log-level"), QStringLiteral("info")});
    if (!process_.waitForStarted(10000))
        throw std::runtime_error("erp-appserver não iniciou: " + process_.errorString().toStdString());
    QByteArray line;
    while (!line.contains('\n')) {
        if (!process_.waitForReadyRead(20000))
            throw std::runtime_error("erp-appserver não informou o endereço");
        line += process_.readAllStandardOutput();
    }
    const QRegularExpression address(QStringLiteral("listening on ([0-9.]+):([0-9]+)"));
    const QRegularExpressionMatch match = address.match(QString::fromUtf8(line));
    if (!match.hasMatch())
        throw std::runtime_error("erp-appserver: primeira linha inesperada: " + line.toStdString());
    host_ = match.captured(1);
    port_ = match.captured(2).toInt();
    resetCounts();
}

void TestAppServer::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(2000);
    }
}

void TestAppServer::resetCounts()
{
    logStart_ = QFile(logPath_).size();
}

int TestAppServer::calls(const QString &method) const
{
    QFile log(logPath_);
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    log.seek(logStart_);
    const QString text = QString::fromUtf8(log.readAll());
    const QRegularExpression line(QStringLiteral("rpc .* method=%1 ").arg(QRegularExpression::escape(method)));
    return int(text.split(QLatin1Char('\n')).filter(line).size());
}

void TestDatabase::create()
{
    if (!dir_.isValid())
        throw std::runtime_error("sem pasta temporária");
    path_ = dir_.filePath(QStringLiteral("erp.sqlite"));
    DatabaseOpenOptions options;
    options.createSqliteFile = true;
    QSqlDatabase db = openDatabase(url(), QString::fromLatin1(kHostConnectionName), options);
    initSchema(db);
    for (const char *sql : {
             "INSERT INTO ESTADO VALUES ('1058','SP','São Paulo')",
             "INSERT INTO ESTADO VALUES ('1058','RJ','Rio de Janeiro')",
             "INSERT INTO ESTADO VALUES ('2000','SP','Estado SP de outro país')",
             "INSERT INTO MUNICIPIO VALUES ('1058','SP','0001','Campinas')",
             "INSERT INTO MUNICIPIO VALUES ('1058','SP','0002','Santos')",
             "INSERT INTO MUNICIPIO VALUES ('1058','RJ','0001','Niterói')",
             "INSERT INTO MUNICIPIO VALUES ('2000','SP','0001','Cidade Exterior')",
             "INSERT INTO FORNECEDOR VALUES ('F1','12345678909','F','Ana Souza Comércio','Ana Souza')",
             "INSERT INTO FORNECEDOR VALUES ('F2','11222333000181','J','Beta Distribuidora Ltda','Beta')",
             "INSERT INTO FORNECEDOR VALUES ('F3','55544433000120','J','Gama Materiais S.A.','Gama')",
             "INSERT INTO FORNECEDOR VALUES ('F4','X-99','O','Delta Serviços','Delta')",
             "INSERT INTO FORNCMPEXTRA VALUES ('1058','SP','0001','F1')",
             "INSERT INTO FORNCMPEXTRA VALUES ('1058','SP','0001','F2')",
             "INSERT INTO FORNCMPEXTRA VALUES ('1058','SP','0002','F3')",
         })
        exec(QString::fromUtf8(sql));
}

void TestDatabase::close()
{
    closeDatabase(QString::fromLatin1(kHostConnectionName));
}

void TestDatabase::exec(const QString &sql, const QVariantList &values) const
{
    QSqlQuery query(QSqlDatabase::database(QString::fromLatin1(kHostConnectionName)));
    query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw std::runtime_error((sql + QStringLiteral(": ") + query.lastError().text()).toStdString());
}

int TestDatabase::count(const QString &sql, const QVariantList &values) const
{
    QSqlQuery query(QSqlDatabase::database(QString::fromLatin1(kHostConnectionName)));
    query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec() || !query.next())
        throw std::runtime_error((sql + QStringLiteral(": ") + query.lastError().text()).toStdString());
    return query.value(0).toInt();
}
