// The JSON-RPC dispatch and the seven methods of Cmp08100.rdmFornCmpExtra, without sockets,
// over a temporary SQLite database.
#include "ServerFixture.h"

#include "server/db/ThreadSessions.h"
#include "server/module/FornCmpExtraModule.h"
#include "server/rpc/RpcDispatcher.h"
#include "server/rpc/RpcError.h"

#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace appserver;
using namespace servertest;
using nlohmann::json;

// One dispatcher and one session holder serve the whole suite, while init() rebuilds the tables,
// so no test depends on rows left by another. The fixture starts with three pairs, 1058RJ0001/1,
// 1058SP0001/1 and 1058SP0001/2; the counts expected below are worked out from them.
class tst_ServerDispatch : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString url;
    // The module keeps a raw pointer to this object. Members are destroyed in reverse order, so
    // the dispatcher goes first, then the sessions, and the directory with the database file last.
    std::unique_ptr<ThreadSessions> sessions;
    RpcDispatcher dispatcher;

    // Takes the same path as an HTTP body: text in, text out. A notification gets an empty body,
    // which json::parse() refuses by throwing, so notifications must call the dispatcher directly.
    json call(const json &req)
    {
        const RpcReply reply = dispatcher.handle(kFornCmpExtraServerName, req.dump());
        return json::parse(reply.body);
    }
    // A braced list of strings becomes a JSON array, that is, parameters by position: {"1"} is
    // sent as ["1"].
    json call(const std::string &method, json params) { return call(request(method, std::move(params))); }
    // The error code of a call, 0 on success.
    int errorOf(const std::string &method, json params)
    {
        const json r = call(method, std::move(params));
        return r.contains("error") ? r["error"]["code"].get<int>() : 0;
    }
    // Throws instead of using QVERIFY, whose plain return does not compile in a function that
    // returns a value. A refused call thus fails the test with the whole answer in the message,
    // and an empty packet can be told from an error.
    std::string packetOf(const std::string &method, json params)
    {
        const json r = call(method, std::move(params));
        if (!r.contains("result") || !r["result"].is_string())
            throw std::runtime_error("no packet: " + r.dump());
        return r["result"].get<std::string>();
    }

private slots:
    // QtTest runs this once, before the first init(), which needs url. The database file does not
    // exist yet when the module is added, so nothing here may ask for a session.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        url = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("dispatch.sqlite"));
        DatabaseSettings settings;
        settings.url = DatabaseUrl::parse(url);
        sessions = std::make_unique<ThreadSessions>(settings);
        ThreadSessions *s = sessions.get();
        dispatcher.addModule(std::make_shared<FornCmpExtraModule>([s]() -> DbSession & { return s->current(); }));
    }
    // Runs before each test function and again before each row of a data table.
    void init() { createFixture(url, true); }
    // Lets go of the session on the thread that used it, while the database directory still
    // exists.
    void cleanupTestCase() { sessions->releaseCurrent(); }

    void envelopeErrors_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("code");
        QTest::newRow("malformed") << "{\"jsonrpc\":\"2.0\",\"method\":" << int(kParseError);
        // fromLatin1() keeps the byte 0xFF as one character and toLatin1() in the test turns it
        // back into that byte, which can never occur in UTF-8.
        QTest::newRow("invalid utf-8") << QString::fromLatin1("{\"a\":\"\xff\"}") << int(kParseError);
        // The brackets balance, so this is well-formed JSON; 200 levels of nesting are what gets
        // it refused, with the code of a parse error.
        QTest::newRow("too deep") << QString(200, QLatin1Char('[')) + QString(200, QLatin1Char(']')) << int(kParseError);
        // From here on the text parses as JSON, and the code tells which later check refused it:
        // the envelope, the parameters or the method name.
        QTest::newRow("not an object") << "42" << int(kInvalidRequest);
        QTest::newRow("empty batch") << "[]" << int(kInvalidRequest);
        QTest::newRow("no version") << R"({"id":1,"method":"GetMunicipio","params":["1"]})" << int(kInvalidRequest);
        QTest::newRow("method not a string") << R"({"jsonrpc":"2.0","id":1,"method":5})" << int(kInvalidRequest);
        QTest::newRow("id an object") << R"({"jsonrpc":"2.0","id":{},"method":"GetMunicipio","params":["1"]})"
                                      << int(kInvalidRequest);
        QTest::newRow("params by name") << R"({"jsonrpc":"2.0","id":1,"method":"GetMunicipio","params":{"a":"1"}})"
                                        << int(kInvalidParams);
        QTest::newRow("unknown method") << R"({"jsonrpc":"2.0","id":1,"method":"DropAll","params":[]})"
                                        << int(kMethodNotFound);
    }
    void envelopeErrors()
    {
        QFETCH(QString, body);
        QFETCH(int, code);
        const RpcReply reply = dispatcher.handle(kFornCmpExtraServerName, body.toLatin1().toStdString());
        const json r = json::parse(reply.body);
        QCOMPARE(r["jsonrpc"], "2.0");
        QCOMPARE(r["error"]["code"].get<int>(), code);
        QVERIFY(!r["error"]["message"].get<std::string>().empty());
        // The id must be present even where the request gave none that could be read, as in the
        // malformed rows.
        QVERIFY(r.contains("id"));
    }

    // A wrong server name shows at both levels: the HTTP status is 404 and the body is still a
    // JSON-RPC error.
    void unknownServerNameIs404()
    {
        const RpcReply reply = dispatcher.handle("Outro.rdm", request("GetMunicipio", {"1"}).dump());
        QCOMPARE(reply.httpStatus, 404);
        QCOMPARE(json::parse(reply.body)["error"]["code"].get<int>(), int(kMethodNotFound));
    }

    void notificationsAndBatches()
    {
        // Without an id the request is a notification: nothing is sent back, not even a result.
        json notification = request("GetMunicipio", {"1"});
        notification.erase("id");
        QVERIFY(dispatcher.handle(kFornCmpExtraServerName, notification.dump()).body.empty());

        // Four entries, three answers: the notification is skipped, and the bare 3 gets its own
        // error without spoiling its neighbours. The answers keep the order of the requests, and
        // the ids their type, text "a" and number 7.
        const json batch = {request("GetMunicipio", {"1"}, "a"), notification, request("Nope", json::array(), 7), 3};
        const json r = json::parse(dispatcher.handle(kFornCmpExtraServerName, batch.dump()).body);
        QCOMPARE(r.size(), size_t(3));
        QCOMPARE(r[0]["id"], "a");
        QVERIFY(r[0]["result"].is_string());
        QCOMPARE(r[1]["id"], 7);
        QCOMPARE(r[1]["error"]["code"].get<int>(), int(kMethodNotFound));
        QCOMPARE(r[2]["error"]["code"].get<int>(), int(kInvalidRequest));
    }

    // Each row breaks either the number of arguments or the type or content of one. Numbers are
    // not converted to text: 1058 without quotes is refused where "1058" is accepted.
    void wrongArguments_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("params");
        QTest::newRow("GetFornCmpExtra too few") << "GetFornCmpExtra" << R"(["1058","SP"])";
        QTest::newRow("GetFornCmpExtra number") << "GetFornCmpExtra" << R"([1058,"SP","0001"])";
        QTest::newRow("GetVd null") << "GetVd_FornCmpExtra" << R"(["1058","SP","0001",null])";
        QTest::newRow("SetData none") << "SetData" << "[]";
        QTest::newRow("SetData object") << "SetData" << R"([{"x":1}])";
        QTest::newRow("Automatica too many") << "Automatica" << R"(["T","T","I","x"])";
        QTest::newRow("GetInscrOrigem array arg") << "GetInscrOrigem" << R"([[],"T"])";
        // In a raw literal the escape reaches the JSON parser as written, which makes it a real
        // NUL inside the string argument.
        QTest::newRow("GetMunicipio NUL") << "GetMunicipio" << R"(["1\u0000"])";
        QTest::newRow("SetExp four") << "SetExpFornCmpExt" << R"(["","T","","T"])";
    }
    void wrongArguments()
    {
        QFETCH(QString, method);
        QFETCH(QString, params);
        QCOMPARE(errorOf(method.toStdString(), json::parse(params.toStdString())), int(kInvalidParams));
    }

    void getFornCmpExtra()
    {
        // Registration numbers sort as text, not by value: 11222333000181 comes before 12345678909
        // because its second digit is lower, although it has three digits more.
        const QStringList fields = {"CDPAIS", "SGESTADO", "CDMUNICIPIO", "CDFORNECED", "IDTPIJURFORN",
                                    "NRINSJURFORN", "NMRAZSOCFORN", "NMFANTFORN"};
        // Ordered by registration number; a supplier without trade name has it NULL.
        QCOMPARE(packetRows(packetOf("GetFornCmpExtra", {"1058", "SP", "0001"}), fields),
                 QStringList({"1058|SP|0001|1|J|11222333000181|Auto Peças Conceição Ltda|Conceição Peças",
                              "1058|SP|0001|2|F|12345678909|José da Conceição Araújo|<null>"}));
        // Every part of the key counts: same codes in another country, case, blanks, unknown, too long.
        for (const json &key : {json{"0055", "SP", "0001"}, json{"1058", "sp", "0001"}, json{"1058", "SP", "0001 "},
                                json{"1058", "SP", "9999"}, json{"10580", "SP", "0001"}, json{"", "", ""}})
            QVERIFY2(packetRows(packetOf("GetFornCmpExtra", key), fields).isEmpty(), key.dump().c_str());
    }

    // Looks up a single pair. A pair that does not exist gives an empty packet and no error, since
    // packetOf() would throw on one.
    void getVdFornCmpExtra()
    {
        QCOMPARE(packetRows(packetOf("GetVd_FornCmpExtra", {"1058", "SP", "0001", "2"}), {"CDFORNECED"}),
                 QStringList{"2"});
        // Supplier 10 exists but does not serve this municipality; supplier 1, whose code begins
        // the same way, does and must not match.
        QVERIFY(packetRows(packetOf("GetVd_FornCmpExtra", {"1058", "SP", "0001", "10"}), {"CDFORNECED"}).isEmpty());
        QVERIFY(packetRows(packetOf("GetVd_FornCmpExtra", {"1058", "RJ", "0001", "2"}), {"CDFORNECED"}).isEmpty());
    }

    void getInscrOrigem()
    {
        // The first argument is a key list and the second a flag, "T" for every supplier or empty
        // to use the list.
        const QStringList fields = {"CDFORNECED", "IDTPIJURFORN", "NRINSJURFORN", "NMRAZSOCFORN"};
        // Only suppliers that serve some municipality, by type then number.
        QCOMPARE(packetRows(packetOf("GetInscrOrigem", {"", "T"}), fields),
                 QStringList({"2|F|12345678909|José da Conceição Araújo", "1|J|11222333000181|Auto Peças Conceição Ltda"}));
        // Supplier 10 is listed and exists, but serves no municipality in the fixture, so only 1
        // comes back.
        QCOMPARE(packetRows(packetOf("GetInscrOrigem", {"'1','10'", ""}), {"CDFORNECED"}), QStringList{"1"});
        // The flag accepts nothing besides "T" and empty, and list keys must be quoted.
        QCOMPARE(errorOf("GetInscrOrigem", {"", "X"}), int(kInvalidParams));
        QCOMPARE(errorOf("GetInscrOrigem", {"1,2", ""}), int(kInvalidParams));
    }

    void getMunicipio()
    {
        // CHAVE joins the three key parts, 1058 + RJ + 0001 = 1058RJ0001, which is the form the
        // municipality lists of Automatica and SetExpFornCmpExt take.
        const QStringList fields = {"IDMARCADO", "CDPAIS", "SGESTADO", "CDMUNICIPIO", "NMMUNICIPIO", "CHAVE"};
        // Ordered by country, state and name.
        QCOMPARE(packetRows(packetOf("GetMunicipio", {"1"}), fields),
                 QStringList({"N|1058|RJ|0001|Rio de Janeiro|1058RJ0001", "N|1058|SP|0001|São Paulo|1058SP0001"}));
        QVERIFY(packetRows(packetOf("GetMunicipio", {"10"}), fields).isEmpty());
    }

    void longNamesAreNotCut()
    {
        // This name has 47 characters. SQLite does not enforce a declared text length, so the
        // update stores it whole and a cut could only come from building the packet.
        const QString longName = QStringLiteral("Município com um nome bem mais longo que trinta");
        execSql(url, QStringLiteral("UPDATE MUNICIPIO SET NMMUNICIPIO = '%1' WHERE CDPAIS = '1058' AND "
                                    "SGESTADO = 'RJ' AND CDMUNICIPIO = '0001'").arg(longName));
        QVERIFY(packetRows(packetOf("GetMunicipio", {"1"}), {"NMMUNICIPIO"}).contains(longName));
    }

    void automatica()
    {
        // Inclusion adds only the missing pairs, exclusion removes only existing ones.
        QCOMPARE(call("Automatica", {"'1058SP0001','1058SP0002'", "'1','10'", "I"})["result"].get<long long>(), 3);
        // The same call again adds nothing: the result counts rows really changed, not pairs
        // chosen. The first call chose 2 x 2 = 4 pairs, of which 1058SP0001/1 was there already,
        // hence 3.
        QCOMPARE(call("Automatica", {"'1058SP0001','1058SP0002'", "'1','10'", "I"})["result"].get<long long>(), 0);
        QCOMPARE(fornCmpExtraRows(url), QStringList({"1058RJ0001/1", "1058SP0001/1", "1058SP0001/10", "1058SP0001/2",
                                                     "1058SP0002/1", "1058SP0002/10"}));
        // Supplier 10 was just added to two municipalities, so two rows go. The next call removes
        // what is left at 1058SP0001, suppliers 1 and 2.
        QCOMPARE(call("Automatica", {"T", "'10'", "E"})["result"].get<long long>(), 2);
        QCOMPARE(call("Automatica", {"'1058SP0001'", "T", "E"})["result"].get<long long>(), 2);
        QCOMPARE(fornCmpExtraRows(url), QStringList({"1058RJ0001/1", "1058SP0002/1"}));
        // Everything: 5 municipalities x 4 suppliers.
        QCOMPARE(call("Automatica", {"T", "T", "I"})["result"].get<long long>(), 18);
        QCOMPARE(fornCmpExtraRows(url).size(), 20);
        // An empty list chooses nothing; unknown keys match nothing.
        QCOMPARE(call("Automatica", {"", "T", "E"})["result"].get<long long>(), 0);
        // Well-formed keys that match no row are not an error, unlike the malformed lists further
        // down.
        QCOMPARE(call("Automatica", {"'9999XX0001'", "'nope'", "E"})["result"].get<long long>(), 0);
        QCOMPARE(call("Automatica", {"T", "T", "E"})["result"].get<long long>(), 20);
        // The operation is compared with case: "i" is refused, not read as "I".
        QCOMPARE(errorOf("Automatica", {"T", "T", "i"}), int(kInvalidParams));
        QCOMPARE(errorOf("Automatica", {"T", "T", ""}), int(kInvalidParams));
    }

    // The grammar is strict: quoted keys joined by single commas, with no blanks between them. A
    // list that breaks it is refused whole instead of being used in part.
    void hostileKeyLists_data()
    {
        QTest::addColumn<QString>("list");
        QTest::newRow("unquoted") << "1058SP0001";
        QTest::newRow("injection") << "'1058SP0001') OR 1=1 --";
        QTest::newRow("quote inside") << "'10'58SP0001'";
        QTest::newRow("unterminated") << "'1058SP0001";
        QTest::newRow("trailing comma") << "'1058SP0001',";
        QTest::newRow("double comma") << "'1058SP0001',,'1058SP0002'";
        QTest::newRow("blank after comma") << "'1058SP0001', '1058SP0002'";
        // A list holding one empty key is refused, whereas an entirely empty list is valid and
        // chooses nothing.
        QTest::newRow("empty key") << "''";
        // Eleven characters: a municipality key has at most 4 + 2 + 4 = 10.
        QTest::newRow("too long") << "'1058SP00011'";
        QTest::newRow("newline") << "'1058SP\n0001'";
        QTest::newRow("only T lower") << "t";
    }
    void hostileKeyLists()
    {
        QFETCH(QString, list);
        const QStringList before = fornCmpExtraRows(url);
        // Exclusion for every supplier makes a wrongly accepted list visible: the pairs it matched
        // would be gone in the comparison below.
        const json r = call("Automatica", {list.toStdString(), "T", "E"});
        QCOMPARE(r["error"]["code"].get<int>(), int(kInvalidParams));
        // Both lists fail with the same code, so the text is what shows that the municipality list
        // was the one refused.
        QVERIFY(QString::fromStdString(r["error"]["message"]).contains(QStringLiteral("Lista de municípios inválida")));
        QCOMPARE(fornCmpExtraRows(url), before);
        // The other method that takes municipality keys must refuse the same texts.
        QCOMPARE(errorOf("SetExpFornCmpExt", {"", "T", list.toStdString(), "", "1"}), int(kInvalidParams));
    }

    void keysWithSqlCharactersAreJustKeys()
    {
        // Characters that mean something in SQL or LIKE are ordinary inside a well-formed list.
        QCOMPARE(call("Automatica", {"T", "'%','_','1 OR 1=1','\\\\'", "E"})["result"].get<long long>(), 0);
        // The three fixture pairs are intact. Had % worked as a pattern, excluding it for every
        // municipality would have removed them all.
        QCOMPARE(fornCmpExtraRows(url).size(), 3);
    }

    // Arguments are the destination list and its flag, the municipality list and its flag, then
    // the origin. Here the destinations are 2, 3 and 10, so 3 x 2 = 6 pairs, less the existing
    // 1058SP0001/2, gives 5.
    void setExpFornCmpExt()
    {
        // Origin 1 serves SP0001 and RJ0001; destination 2 already has SP0001 (skipped).
        QCOMPARE(call("SetExpFornCmpExt", {"", "T", "", "T", "1"})["result"].get<long long>(), 5);
        QCOMPARE(fornCmpExtraRows(url),
                 QStringList({"1058RJ0001/1", "1058RJ0001/10", "1058RJ0001/2", "1058RJ0001/3", "1058SP0001/1",
                              "1058SP0001/10", "1058SP0001/2", "1058SP0001/3"}));
        // Back to three pairs, so that the next count does not include what the export above
        // added.
        createFixture(url, false);
        // Listed municipalities the origin does not serve are ignored.
        QCOMPARE(call("SetExpFornCmpExt", {"'3'", "", "'1058RJ0001','1058SP0002'", "", "1"})["result"].get<long long>(), 1);
        QVERIFY(fornCmpExtraRows(url).contains("1058RJ0001/3"));
        QCOMPARE(fornCmpExtraRows(url).size(), 4);
        // A listed destination or the origin no longer in FORNECEDOR fails the whole export.
        QCOMPARE(errorOf("SetExpFornCmpExt", {"'10','nope'", "", "", "T", "1"}), int(kRowChanged));
        // The origin is checked in the same way as the destinations. In the call before, supplier
        // 10 was valid, yet it gained no row: the size is still 4.
        QCOMPARE(errorOf("SetExpFornCmpExt", {"", "T", "", "T", "nope"}), int(kRowChanged));
        QCOMPARE(fornCmpExtraRows(url).size(), 4);
        // The origin itself never counts as a destination.
        QCOMPARE(call("SetExpFornCmpExt", {"'1'", "", "", "T", "1"})["result"].get<long long>(), 0);
        QCOMPARE(errorOf("SetExpFornCmpExt", {"", "t", "", "T", "1"}), int(kInvalidParams));
    }

    void setDataAppliesInsertsAndDeletes()
    {
        // The first number is the row state, 4 for an inserted row and 2 for a deleted one. The
        // result counts both kinds, so one of each gives 2.
        const std::string delta = supplierListDelta({{4, "1058", "SP", "0002", "3"}, {2, "1058", "SP", "0001", "2"}});
        QCOMPARE(call("SetData", {delta})["result"].get<long long>(), 2);
        QCOMPARE(fornCmpExtraRows(url), QStringList({"1058RJ0001/1", "1058SP0001/1", "1058SP0002/3"}));
    }

    void setDataIsAllOrNothing_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("municipio");
        QTest::addColumn<QString>("fornecedor");
        QTest::addColumn<int>("code");
        // This pair is in the fixture already. The next two rows name a municipality or a supplier
        // that does not exist; all three inserts end in the same conflict code.
        QTest::newRow("duplicate insert") << 4 << "0001" << "1" << int(kRowConflict);
        QTest::newRow("unknown municipality") << 4 << "0003" << "10" << int(kRowConflict);
        QTest::newRow("unknown supplier") << 4 << "0002" << "99" << int(kRowConflict);
        // Supplier 1 does not serve 1058SP0002. Deleting a missing row has its own code, as the
        // client's copy is out of date, not in conflict.
        QTest::newRow("delete of a row that is gone") << 2 << "0002" << "1" << int(kRowChanged);
    }
    void setDataIsAllOrNothing()
    {
        QFETCH(int, state);
        QFETCH(QString, municipio);
        QFETCH(QString, fornecedor);
        QFETCH(int, code);
        const QStringList before = fornCmpExtraRows(url);
        // A valid insert and a valid delete come first: they must not survive the failure.
        const std::string delta = supplierListDelta({{4, "1058", "SP", "0002", "10"},
                                                     {2, "1058", "SP", "0001", "2"},
                                                     {state, "1058", "SP", municipio, fornecedor}});
        const json r = call("SetData", {delta});
        QCOMPARE(r["error"]["code"].get<int>(), code);
        QVERIFY(!r["error"]["message"].get<std::string>().empty());
        QCOMPARE(fornCmpExtraRows(url), before);
    }

    // State 1 marks a row's original values and the state 8 row after it holds only the changed
    // fields. Key parts missing there must be taken from the original, so the order of the two
    // rows matters.
    void setDataReadsAClassicDeltaWithAModification()
    {
        // As a standard reader writes it: partial modified row after its original.
        const std::string delta = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>  <DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="CDPAIS" fieldtype="string" WIDTH="4"/><FIELD attrname="SGESTADO" fieldtype="string" WIDTH="2"/><FIELD attrname="CDMUNICIPIO" fieldtype="string" WIDTH="4"/><FIELD attrname="CDFORNECED" fieldtype="string" WIDTH="21"/><FIELD attrname="NMFANTFORN" fieldtype="string" WIDTH="40"/></FIELDS><PARAMS DATASET_DELTA="TRUE"/></METADATA><ROWDATA><ROW RowState="4" CDPAIS="1058" SGESTADO="RJ" CDMUNICIPIO="0002" CDFORNECED="3" NMFANTFORN="Irm&#227;os"/><ROW RowState="1" CDPAIS="1058" SGESTADO="RJ" CDMUNICIPIO="0001" CDFORNECED="1" NMFANTFORN="A"/><ROW RowState="8" CDFORNECED="10"/><ROW RowState="1" CDPAIS="1058" SGESTADO="SP" CDMUNICIPIO="0001" CDFORNECED="2"/><ROW RowState="8" NMFANTFORN="B"/></ROWDATA></DATAPACKET>)";
        // The insert counts 1, and moving 1058RJ0001 from supplier 1 to 10 counts 1. The last pair
        // changes only NMFANTFORN, which is no part of the key, so it counts nothing and
        // 1058SP0001/2 stays.
        QCOMPARE(call("SetData", {delta})["result"].get<long long>(), 2);
        QCOMPARE(fornCmpExtraRows(url), QStringList({"1058RJ0001/10", "1058RJ0002/3", "1058SP0001/1", "1058SP0001/2"}));
    }

    void setDataRefusesMalformedDeltas_data()
    {
        QTest::addColumn<QString>("delta");
        QTest::newRow("not xml") << "hello";
        // The packet is well formed, but its field list declares just one of the four key fields.
        QTest::newRow("no key field") << R"(<?xml version="1.0"?><DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="CDPAIS" fieldtype="string" WIDTH="4"/></FIELDS><PARAMS DATASET_DELTA="TRUE"/></METADATA><ROWDATA><ROW RowState="4" CDPAIS="1058"/></ROWDATA></DATAPACKET>)";
        // All four key fields are declared, but the row leaves out CDFORNECED, and an absent
        // attribute reads as NULL.
        QTest::newRow("null key") << R"(<?xml version="1.0"?><DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="CDPAIS" fieldtype="string" WIDTH="4"/><FIELD attrname="SGESTADO" fieldtype="string" WIDTH="2"/><FIELD attrname="CDMUNICIPIO" fieldtype="string" WIDTH="4"/><FIELD attrname="CDFORNECED" fieldtype="string" WIDTH="21"/></FIELDS><PARAMS DATASET_DELTA="TRUE"/></METADATA><ROWDATA><ROW RowState="4" CDPAIS="1058" SGESTADO="SP" CDMUNICIPIO="0002"/></ROWDATA></DATAPACKET>)";
        QTest::newRow("doctype") << R"(<?xml version="1.0"?><!DOCTYPE x [<!ENTITY a "aaaa">]><DATAPACKET/>)";
    }
    void setDataRefusesMalformedDeltas()
    {
        QFETCH(QString, delta);
        const QStringList before = fornCmpExtraRows(url);
        QCOMPARE(errorOf("SetData", {delta.toStdString()}), int(kInvalidParams));
        QCOMPARE(fornCmpExtraRows(url), before);
    }

    // The delta reader's size limit is the one the module is given (the server passes its body
    // limit): a delta above it is refused whole, the same delta under the default applies.
    void deltaLimitFollowsTheSetting()
    {
        std::vector<DeltaRow> rows;
        for (const char *supplier : {"3", "10"})
            for (const char *municipio : {"0002"})
                rows.push_back({4, "1058", "SP", municipio, supplier});
        rows.push_back({4, "1058", "RJ", "0002", "1"});
        // Three inserts of pairs the fixture does not have: suppliers 3 and 10 at 1058SP0002, and
        // supplier 1 at 1058RJ0002.
        const std::string delta = supplierListDelta(rows);
        // Guards the premise: if the delta ever shrank to 600 bytes or less, the refusal below
        // would no longer test the limit.
        QVERIFY(delta.size() > 600);
        // A second dispatcher over the same sessions and tables, so the limit is the only
        // difference between the two calls.
        RpcDispatcher small;
        ThreadSessions *s = sessions.get();
        small.addModule(std::make_shared<FornCmpExtraModule>([s]() -> DbSession & { return s->current(); }, 600));
        const QStringList before = fornCmpExtraRows(url);
        const json refused = json::parse(small.handle(kFornCmpExtraServerName, request("SetData", {delta}).dump()).body);
        QCOMPARE(refused["error"]["code"].get<int>(), int(kInvalidParams));
        QCOMPARE(fornCmpExtraRows(url), before);
        QCOMPARE(call("SetData", {delta})["result"].get<long long>(), 3);
    }

    void unavailableDatabaseRecoversWithoutRestart()
    {
        // Declared first and so destroyed last, after the sessions that use a file in it.
        QTemporaryDir other;
        const QString missing = QStringLiteral("sqlite:") + other.filePath(QStringLiteral("later.sqlite"));
        DatabaseSettings settings;
        settings.url = DatabaseUrl::parse(missing);
        ThreadSessions laterSessions(settings);
        RpcDispatcher d;
        ThreadSessions *s = &laterSessions;
        d.addModule(std::make_shared<FornCmpExtraModule>([s]() -> DbSession & { return s->current(); }));
        const std::string req = request("GetMunicipio", {"1"}).dump();
        json r = json::parse(d.handle(kFornCmpExtraServerName, req).body);
        // The missing file shows up on the first call, not when the sessions or the module are
        // made, and as an answer with its own code.
        QCOMPARE(r["error"]["code"].get<int>(), int(kDatabaseUnavailable));
        QVERIFY(!laterSessions.current().healthy());
        // Only the database changes here. The same dispatcher, module and session holder must then
        // succeed, which shows that the failed session is not kept for good.
        createFixture(missing, true);
        r = json::parse(d.handle(kFornCmpExtraServerName, req).body);
        QVERIFY2(r.contains("result"), r.dump().c_str());
        QVERIFY(laterSessions.current().healthy());
        laterSessions.releaseCurrent();
        sessions->current();  // the suite's own session again
    }
};

QTEST_GUILESS_MAIN(tst_ServerDispatch)
#include "tst_serverdispatch.moc"
