/*
 * Fills the test database with a small known data set, reads it back, and builds or flattens the
 * packets and JSON-RPC requests exchanged with the server. Every database helper takes a URL and
 * opens its own short-lived connection, so no handle is shared between calls. The packet and
 * request helpers work purely in memory.
 */
#include "ServerFixture.h"

#include "host/db/DatabaseConnection.h"
#include "host/db/Schema.h"
#include "host/packet/PacketCodec.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <stdexcept>

namespace servertest {

namespace {

// Owns one named Qt connection for the length of a scope. Declare queries after it: locals are
// destroyed in reverse order, so they end before the connection is removed, also when an exception
// unwinds the scope.
struct Connection
{
    QString name;
    QSqlDatabase db;
    Connection(const QString &url, bool createFile)
    {
        // Qt identifies connections by name, and opening one under a name in use replaces the
        // earlier one. The counter keeps nested or successive fixtures apart: server-fixture-1,
        // server-fixture-2 and so on.
        static int counter = 0;
        name = QStringLiteral("server-fixture-%1").arg(++counter);
        DatabaseOpenOptions options;
        options.createSqliteFile = createFile;
        db = openDatabase(url, name, options);
    }
    ~Connection()
    {
        // Qt wants no live QSqlDatabase handle when a connection is removed, so the member is
        // emptied before the close by name.
        db = QSqlDatabase();
        closeDatabase(name);
    }
    // Throws with the statement and the driver's text, so a failing setup step names itself.
    void exec(const QString &sql)
    {
        QSqlQuery q(db);
        if (!q.exec(sql))
            throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
    }
};

} // namespace

// Can be run again on a used database: the old rows are deleted before the inserts.
void createFixture(const QString &url, bool createFile)
{
    Connection c(url, createFile);
    initSchema(c.db);
    // Order matters: rows that carry another table's key are deleted before that table's rows and
    // inserted after them. The codes repeat on purpose-built keys: SP exists under 1058 and 0055,
    // and 0001 in three states, so matching on part of the key hits too many rows. Suppliers 3 and
    // 10 start without pairs.
    for (const char *sql : {
             "DELETE FROM LOTEFORNCMPEXTRAMUN", "DELETE FROM LOTEFORNCMPEXTRA",
             "DELETE FROM FORNCMPEXTRA", "DELETE FROM FORNECEDOR", "DELETE FROM MUNICIPIO", "DELETE FROM ESTADO",
             "INSERT INTO ESTADO (CDPAIS, SGESTADO, NMESTADO) VALUES ('1058', 'SP', 'São Paulo')",
             "INSERT INTO ESTADO (CDPAIS, SGESTADO, NMESTADO) VALUES ('1058', 'RJ', 'Rio de Janeiro')",
             "INSERT INTO ESTADO (CDPAIS, SGESTADO, NMESTADO) VALUES ('0055', 'SP', 'Outro')",
             "INSERT INTO MUNICIPIO (CDPAIS, SGESTADO, CDMUNICIPIO, NMMUNICIPIO) VALUES ('1058', 'SP', '0001', 'São Paulo')",
             "INSERT INTO MUNICIPIO (CDPAIS, SGESTADO, CDMUNICIPIO, NMMUNICIPIO) VALUES ('1058', 'SP', '0002', 'Campinas')",
             "INSERT INTO MUNICIPIO (CDPAIS, SGESTADO, CDMUNICIPIO, NMMUNICIPIO) VALUES ('1058', 'RJ', '0001', 'Rio de Janeiro')",
             "INSERT INTO MUNICIPIO (CDPAIS, SGESTADO, CDMUNICIPIO, NMMUNICIPIO) VALUES ('1058', 'RJ', '0002', 'Niterói')",
             "INSERT INTO MUNICIPIO (CDPAIS, SGESTADO, CDMUNICIPIO, NMMUNICIPIO) VALUES ('0055', 'SP', '0001', 'Outro país')",
             "INSERT INTO FORNECEDOR (CDFORNECED, NRINSJURFORN, IDTPIJURFORN, NMRAZSOCFORN, NMFANTFORN) "
             "VALUES ('1', '11222333000181', 'J', 'Auto Peças Conceição Ltda', 'Conceição Peças')",
             "INSERT INTO FORNECEDOR (CDFORNECED, NRINSJURFORN, IDTPIJURFORN, NMRAZSOCFORN, NMFANTFORN) "
             "VALUES ('2', '12345678909', 'F', 'José da Conceição Araújo', NULL)",
             "INSERT INTO FORNECEDOR (CDFORNECED, NRINSJURFORN, IDTPIJURFORN, NMRAZSOCFORN, NMFANTFORN) "
             "VALUES ('3', 'X-77', 'O', 'Médica \"Irmãos\" & Cia <Zé>', 'Irmãos')",
             "INSERT INTO FORNECEDOR (CDFORNECED, NRINSJURFORN, IDTPIJURFORN, NMRAZSOCFORN, NMFANTFORN) "
             "VALUES ('10', '00111222000133', 'J', 'Dez Ltda', 'Dez')",
             "INSERT INTO FORNCMPEXTRA (CDPAIS, SGESTADO, CDMUNICIPIO, CDFORNECED) VALUES ('1058', 'SP', '0001', '1')",
             "INSERT INTO FORNCMPEXTRA (CDPAIS, SGESTADO, CDMUNICIPIO, CDFORNECED) VALUES ('1058', 'SP', '0001', '2')",
             "INSERT INTO FORNCMPEXTRA (CDPAIS, SGESTADO, CDMUNICIPIO, CDFORNECED) VALUES ('1058', 'RJ', '0001', '1')",
         })
        c.exec(QString::fromUtf8(sql));
}

// Gives each pair as one string, such as 1058SP0001/2. Right after createFixture the result is
// 1058RJ0001/1, 1058SP0001/1, 1058SP0001/2.
QStringList fornCmpExtraRows(const QString &url)
{
    Connection c(url, false);
    QSqlQuery q(c.db);
    if (!q.exec(QStringLiteral("SELECT CDPAIS, SGESTADO, CDMUNICIPIO, CDFORNECED FROM FORNCMPEXTRA")))
        throw std::runtime_error(q.lastError().text().toStdString());
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString() + q.value(1).toString() + q.value(2).toString() + QLatin1Char('/')
                    + q.value(3).toString();
    // The SELECT has no ORDER BY, so engines may return any order; sorting makes two snapshots
    // comparable with ==.
    rows.sort();
    return rows;
}

// Returns the first column of the first row. A failed statement or an empty result gives -1, which
// can't be mistaken for a count of 0.
long long countRows(const QString &url, const QString &sql)
{
    Connection c(url, false);
    QSqlQuery q(c.db);
    return q.exec(sql) && q.next() ? q.value(0).toLongLong() : -1;
}

void execSql(const QString &url, const QString &sql)
{
    Connection c(url, false);
    c.exec(sql);
}

// Keeps the packet's row order and the caller's field order. A field the packet lacks throws, but
// only once there is a row to read.
QStringList packetRows(const std::string &xml, const QStringList &fields)
{
    const DataPacket packet = readPacket(QString::fromStdString(xml));
    QStringList rows;
    for (const PacketRow &row : packet.rows) {
        QStringList values;
        for (const QString &field : fields) {
            const int i = packet.fieldIndex(field);
            if (i < 0)
                throw std::runtime_error("packet has no field " + field.toStdString());
            // A null becomes <null>, so it stays distinct from an empty string: SP followed by a
            // null reads SP|<null>.
            values << (row.values[i] ? *row.values[i] : QStringLiteral("<null>"));
        }
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

std::string supplierListDelta(const std::vector<DeltaRow> &rows)
{
    DataPacket packet;
    packet.isDelta = true;
    for (auto [name, width] : std::initializer_list<std::pair<const char *, int>>{
             {"CDPAIS", 4}, {"SGESTADO", 2}, {"CDMUNICIPIO", 4}, {"CDFORNECED", 21}, {"IDTPIJURFORN", 1},
             {"NRINSJURFORN", 20}, {"NMRAZSOCFORN", 40}, {"NMFANTFORN", 40}}) {
        PacketField field;
        field.name = QString::fromLatin1(name);
        field.width = width;
        packet.fields.push_back(field);
    }
    for (const DeltaRow &r : rows) {
        PacketRow row;
        row.rowState = r.rowState;
        // Values are matched to fields by position, so this list must follow the field order
        // above. The last four are fixed filler, with NMFANTFORN null; only the key and the row
        // state vary.
        row.values = {r.pais, r.estado, r.municipio, r.fornecedor, QStringLiteral("J"), QStringLiteral("123"),
                      QStringLiteral("Razão"), std::nullopt};
        packet.rows.push_back(row);
    }
    return writePacket(packet).toStdString();
}

nlohmann::json request(const std::string &method, nlohmann::json params, nlohmann::json id)
{
    // nlohmann turns a braced list into an object when every element is a pair starting with a
    // string, as here.
    return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

} // namespace servertest
