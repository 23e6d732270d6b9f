/*
 * Runs an erp-appserver child and seeds its database for the end-to-end cases. Request counting
 * works on the child's accumulated error output: resetCounts() remembers how long that text is,
 * and calls() counts the matching lines after that point. Both go through settleLog() first, so a
 * line written late lands on the right side of the mark. The database half keeps no handle of its
 * own: open() registers a named Qt connection and the other methods look it up by that name, so
 * open() must come first.
 */
#include "MainScreenFixture.h"

#include <QStringList>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <stdexcept>

#include "host/db/DatabaseConnection.h"
#include "host/db/HostConnection.h"
#include "host/db/Schema.h"
#include "tests/server/ServerProcess.h"

TestAppServer::TestAppServer() = default;
TestAppServer::~TestAppServer() = default;

void TestAppServer::start(const TestEngine &engine)
{
    // Only the name of the password's environment variable goes on the command line, never its
    // value; an engine without one gets no such option.
    QStringList args{QStringLiteral("--database"), engine.url, QStringLiteral("--log-level"), QStringLiteral("info")};
    if (!engine.passwordVariable.isEmpty())
        args << QStringLiteral("--db-password-env") << engine.passwordVariable;
    process_ = std::make_unique<servertest::ServerProcess>(args);
    if (!process_->started())
        throw std::runtime_error(("erp-appserver não iniciou: " + process_->firstLine() + process_->standardError())
                                     .toStdString());
    // Puts the mark after the start-up output, so the first calls() sees only requests made from
    // here on.
    resetCounts();
}

void TestAppServer::stop()
{
    // Destroys the process object. From then on port() and calls() return 0 and settleLog() does
    // nothing.
    process_.reset();
}

int TestAppServer::port() const
{
    return process_ ? process_->port() : 0;
}

// The server writes its log lines from a writer thread, shortly after answering. A marker call's
// line written means every line logged before it is written too: wait for it.
void TestAppServer::settleLog() const
{
    if (!process_ || !process_->started())
        return;
    // The trailing blank is part of the match, so a longer method name with the same beginning
    // does not count as the marker.
    const QString marker = QStringLiteral("method=TestLogMarker ");
    // Markers of earlier calls stay in the log, so it is the rise of the count that matters: with
    // 2 already there, the loop waits for a third. Take the count before posting, or a fast marker
    // would be included in it.
    const qsizetype before = process_->standardError().count(marker);
    servertest::postRpc(process_->port(), {{"jsonrpc", "2.0"}, {"method", "TestLogMarker"}, {"params", nlohmann::json::array()}, {"id", 1}});
    // At most 1000 waits of up to 10 ms each. If the marker never shows up, the loop ends after
    // about ten seconds without raising an error.
    for (int i = 0; i < 1000 && process_->standardError().count(marker) <= before; ++i)
        process_->process().waitForReadyRead(10);
}

void TestAppServer::resetCounts()
{
    settleLog();
    logStart_ = process_ ? process_->standardError().size() : 0;
}

int TestAppServer::calls(const QString &method) const
{
    if (!process_)
        return 0;
    settleLog();
    const QString log = process_->standardError().mid(logStart_);
    // Escaping makes the name match literally, and the text on both sides bounds it:
    // "method=GetFornCmpExtra " matches neither GetVd_FornCmpExtra nor a longer name. The marker
    // line of settleLog() falls after the mark too, but carries another method name.
    const QRegularExpression line(QStringLiteral("rpc .* method=%1 ").arg(QRegularExpression::escape(method)));
    return int(log.split(QLatin1Char('\n')).filter(line).size());
}

void TestDatabase::open(const TestEngine &engine)
{
    initSchema(openDatabase(engine.url, QString::fromLatin1(kHostConnectionName), engine.openOptions()));
}

void TestDatabase::reset() const
{
    // Link rows are deleted before the suppliers and municipalities they name, and inserted after
    // them. Code 0001 exists in 1058/SP, 1058/RJ and 2000/SP, so a lookup that drops part of the
    // three-part key finds the wrong town. F4 and F5 are linked to no municipality, which leaves
    // them free for cases that add one.
    for (const char *sql : {
             "DELETE FROM FORNCMPEXTRA",
             "DELETE FROM FORNECEDOR",
             "DELETE FROM MUNICIPIO",
             "DELETE FROM ESTADO",
             "INSERT INTO ESTADO (CDPAIS, SGESTADO, NMESTADO) VALUES ('1058','SP','São Paulo')",
             "INSERT INTO ESTADO (CDPAIS, SGESTADO, NMESTADO) VALUES ('1058','RJ','Rio de Janeiro')",
             "INSERT INTO ESTADO (CDPAIS, SGESTADO, NMESTADO) VALUES ('2000','SP','Estado SP de outro país')",
             "INSERT INTO MUNICIPIO (CDPAIS, SGESTADO, CDMUNICIPIO, NMMUNICIPIO) VALUES ('1058','SP','0001','Campinas')",
             "INSERT INTO MUNICIPIO (CDPAIS, SGESTADO, CDMUNICIPIO, NMMUNICIPIO) VALUES ('1058','SP','0002','Santos')",
             "INSERT INTO MUNICIPIO (CDPAIS, SGESTADO, CDMUNICIPIO, NMMUNICIPIO) VALUES ('1058','RJ','0001','Niterói')",
             "INSERT INTO MUNICIPIO (CDPAIS, SGESTADO, CDMUNICIPIO, NMMUNICIPIO) VALUES ('2000','SP','0001','Cidade Exterior')",
             "INSERT INTO FORNECEDOR (CDFORNECED, NRINSJURFORN, IDTPIJURFORN, NMRAZSOCFORN, NMFANTFORN) "
             "VALUES ('F1','12345678909','F','Ana Souza Comércio','Ana Souza')",
             "INSERT INTO FORNECEDOR (CDFORNECED, NRINSJURFORN, IDTPIJURFORN, NMRAZSOCFORN, NMFANTFORN) "
             "VALUES ('F2','11222333000181','J','Beta Distribuidora Ltda','Beta')",
             "INSERT INTO FORNECEDOR (CDFORNECED, NRINSJURFORN, IDTPIJURFORN, NMRAZSOCFORN, NMFANTFORN) "
             "VALUES ('F3','55544433000120','J','Gama Materiais S.A.','Gama')",
             "INSERT INTO FORNECEDOR (CDFORNECED, NRINSJURFORN, IDTPIJURFORN, NMRAZSOCFORN, NMFANTFORN) "
             "VALUES ('F4','X-99','O','Delta Serviços','Delta')",
             // Registered as "I" although the number has the form of a CPF.
             "INSERT INTO FORNECEDOR (CDFORNECED, NRINSJURFORN, IDTPIJURFORN, NMRAZSOCFORN, NMFANTFORN) "
             "VALUES ('F5','98765432100','I','Épsilon Insumos','Épsilon')",
             "INSERT INTO FORNCMPEXTRA (CDPAIS, SGESTADO, CDMUNICIPIO, CDFORNECED) VALUES ('1058','SP','0001','F1')",
             "INSERT INTO FORNCMPEXTRA (CDPAIS, SGESTADO, CDMUNICIPIO, CDFORNECED) VALUES ('1058','SP','0001','F2')",
             "INSERT INTO FORNCMPEXTRA (CDPAIS, SGESTADO, CDMUNICIPIO, CDFORNECED) VALUES ('1058','SP','0002','F3')",
         })
        exec(QString::fromUtf8(sql));
}

void TestDatabase::close()
{
    closeDatabase(QString::fromLatin1(kHostConnectionName));
}

void TestDatabase::exec(const QString &sql, const QVariantList &values) const
{
    // Values are bound by position, so their order must follow the placeholders in the statement.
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
    // A query that gives no row is an error here as well, not a count of 0.
    if (!query.exec() || !query.next())
        throw std::runtime_error((sql + QStringLiteral(": ") + query.lastError().text()).toStdString());
    return query.value(0).toInt();
}
