/*
 * Exercises the server's methods over real HTTP and compares the answers with the rows read
 * directly from the database. Each check that takes a URL expects a freshly created fixture, since
 * its expected counts start from those three rows. Client threads only collect what they see; the
 * QtTest macros run on the calling thread after the join.
 */
#include "ServerScenarios.h"

#include "ServerFixture.h"
#include "ServerProcess.h"

#include <QtTest>
#include <atomic>
#include <httplib.h>
#include <map>
#include <mutex>
#include <random>
#include <thread>

using nlohmann::json;

namespace servertest {

namespace {

// Returns the whole answer, so the caller picks "result" or "error" from it.
json resultOf(int port, const std::string &method, json params)
{
    return postRpc(port, request(method, std::move(params)));
}

} // namespace

// The steps build on one another: each count below depends on the rows left by the calls before
// it, so a step cannot be moved or removed alone.
void checkMethodsOverHttp(int port, const QString &url)
{
    const QStringList supplierFields = {"CDFORNECED", "NMRAZSOCFORN", "NMFANTFORN"};
    // An error answer has no result, and turning the missing value into a string throws, so it
    // cannot pass for an empty packet.
    QCOMPARE(packetRows(resultOf(port, "GetFornCmpExtra", {"1058", "SP", "0001"})["result"], supplierFields),
             QStringList({"1|Auto Peças Conceição Ltda|Conceição Peças", "2|José da Conceição Araújo|<null>"}));
    QVERIFY(packetRows(resultOf(port, "GetFornCmpExtra", {"10580", "SP", "0001"})["result"], supplierFields).isEmpty());
    QCOMPARE(packetRows(resultOf(port, "GetVd_FornCmpExtra", {"1058", "RJ", "0001", "1"})["result"], {"CDFORNECED"}),
             QStringList{"1"});
    // Only suppliers 1 and 2 have rows in the fixture, so 3 is absent here and in the next call,
    // which names it.
    QCOMPARE(packetRows(resultOf(port, "GetInscrOrigem", {"", "T"})["result"], {"CDFORNECED"}), QStringList({"2", "1"}));
    QCOMPARE(packetRows(resultOf(port, "GetInscrOrigem", {"'2','3'", ""})["result"], {"CDFORNECED"}), QStringList{"2"});
    QCOMPARE(packetRows(resultOf(port, "GetMunicipio", {"1"})["result"], {"CHAVE", "NMMUNICIPIO"}),
             QStringList({"1058RJ0001|Rio de Janeiro", "1058SP0001|São Paulo"}));

    // Two municipalities times two suppliers add 4 to the fixture's 3 rows, making 7. With all
    // four suppliers there are 8 pairs, of which 4 exist, so 4 more make 11. Removing supplier 3
    // everywhere takes 2 and leaves 9.
    QCOMPARE(resultOf(port, "Automatica", {"'1058SP0002','1058RJ0002'", "'3','10'", "I"})["result"].get<long long>(), 4);
    QCOMPARE(resultOf(port, "Automatica", {"'1058SP0002','1058RJ0002'", "T", "I"})["result"].get<long long>(), 4);
    QCOMPARE(resultOf(port, "Automatica", {"T", "'3'", "E"})["result"].get<long long>(), 2);
    QCOMPARE(resultOf(port, "Automatica", {"T", "T", "X"})["error"]["code"].get<int>(), -32602);
    QCOMPARE(resultOf(port, "Automatica", {"'1058SP0002' OR 1=1", "T", "E"})["error"]["code"].get<int>(), -32602);
    // Still 9, so neither refused call changed anything. The next call removes suppliers 1, 2 and
    // 10 from two municipalities, 6 rows, which leaves the fixture's 3.
    QCOMPARE(fornCmpExtraRows(url).size(), 9);
    QCOMPARE(resultOf(port, "Automatica", {"'1058SP0002','1058RJ0002'", "T", "E"})["result"].get<long long>(), 6);

    // Origin 1 serves SP0001 and RJ0001: 2, 3 and 10 get them, except 2's existing SP0001.
    QCOMPARE(resultOf(port, "SetExpFornCmpExt", {"", "T", "", "T", "1"})["result"].get<long long>(), 5);
    // Supplier 3 got 1058RJ0001 in the call before, so nothing is left to add and the table stays
    // at 3 + 5 = 8.
    QCOMPARE(resultOf(port, "SetExpFornCmpExt", {"'3'", "", "'1058RJ0001'", "", "1"})["result"].get<long long>(), 0);
    QCOMPARE(fornCmpExtraRows(url).size(), 8);

    // One insert and one delete in a single delta count as 2 changes.
    const std::string good = supplierListDelta({{4, "1058", "SP", "0002", "3"}, {2, "1058", "SP", "0001", "2"}});
    QCOMPARE(resultOf(port, "SetData", {good})["result"].get<long long>(), 2);
    const QStringList before = fornCmpExtraRows(url);
    // The first row alone would succeed, but the second was inserted by the delta above. The final
    // comparison with before proves that the first was rolled back with it.
    const std::string duplicate = supplierListDelta({{4, "1058", "RJ", "0002", "3"}, {4, "1058", "SP", "0002", "3"}});
    QCOMPARE(resultOf(port, "SetData", {duplicate})["error"]["code"].get<int>(), -32002);
    // Same pattern for deletes: the first row exists, the second is already gone, and neither may
    // be applied.
    const std::string gone = supplierListDelta({{2, "1058", "SP", "0002", "3"}, {2, "1058", "SP", "0001", "2"}});
    QCOMPARE(resultOf(port, "SetData", {gone})["error"]["code"].get<int>(), -32003);
    QCOMPARE(fornCmpExtraRows(url), before);
}

// Lets 32 clients insert and delete the same eight pairs at once, then checks that the answers add
// up to the table. Suppliers 3 and 10 have no rows at the start, so each pair's net count must end
// at 0 or 1 and say whether its row exists.
void checkConcurrentWriters(int port, const QString &url)
{
        const QStringList municipios = {"1058SP0001", "1058SP0002", "1058RJ0001", "1058RJ0002"};
        const QStringList fornecedores = {"3", "10"};
        std::mutex mutex;
        std::map<QString, long long> net;  // pair -> successful inserts minus successful deletes
        std::vector<std::string> failures;
        std::atomic<int> answered{0};
        std::vector<std::thread> clients;
        for (int c = 0; c < 32; ++c) {
            clients.emplace_back([&, c] {
                // A fixed seed per client repeats the same requests in each run; only their
                // interleaving differs.
                std::minstd_rand random(c + 1);
                httplib::Client client("127.0.0.1", port);
                client.set_keep_alive(true);
                client.set_read_timeout(60, 0);
                for (int i = 0; i < 25; ++i) {
                    const QString m = municipios[random() % municipios.size()];
                    const QString f = fornecedores[random() % fornecedores.size()];
                    // 0 and 1 insert and delete through SetData, 2 and 3 do the same through
                    // Automatica.
                    const int op = static_cast<int>(random() % 4);
                    json req;
                    // "1058SP0001" is cut into "1058", "SP" and "0001", the key columns of a delta
                    // row.
                    if (op < 2)
                        req = request("SetData", {supplierListDelta({{op == 0 ? 4 : 2, m.left(4), m.mid(4, 2), m.mid(6), f}})});
                    else
                        req = request("Automatica", {("'" + m + "'").toStdString(), ("'" + f + "'").toStdString(), op == 2 ? "I" : "E"});
                    const auto res = client.Post("/rpc/Cmp08100.rdmFornCmpExtra", req.dump(), "application/json");
                    // Taken only after the answer has arrived, so the requests themselves overlap.
                    std::lock_guard lock(mutex);
                    if (!res) {
                        failures.push_back("transport: " + httplib::to_string(res.error()));
                        continue;
                    }
                    ++answered;
                    const json r = json::parse(res->body);
                    const QString pair = m + QLatin1Char('/') + f;
                    if (r.contains("result")) {
                        // Automatica answers 0 when the pair is already as wanted, which leaves
                        // the net count unchanged.
                        const long long n = r["result"].get<long long>();
                        net[pair] += (op == 0 || op == 2) ? n : -n;
                    } else {
                        const int code = r["error"]["code"].get<int>();
                        // Losing a race is normal for SetData: the row is already there or already
                        // gone. Automatica has no such case, so an error from it is a failure.
                        const bool expected = (op == 0 && code == -32002) || (op == 1 && code == -32003);
                        if (!expected)
                            failures.push_back(r.dump());
                    }
                }
            });
        }
        for (std::thread &t : clients)
            t.join();
        QVERIFY2(failures.empty(), failures.empty() ? "" : failures.front().c_str());
        QCOMPARE(answered.load(), 32 * 25);
        const QStringList rows = fornCmpExtraRows(url);
        // A pair inserted twice and deleted once ends at 1 and must be in the table. One at 2 or
        // -1 would mean that two clients were both told they had made the same change.
        for (const auto &[pair, count] : net) {
            QVERIFY2(count == 0 || count == 1, qPrintable(pair));
            QCOMPARE(rows.contains(pair), count == 1);
        }
        // The fixture's own rows belong to suppliers that no client named.
        for (const char *untouched : {"1058RJ0001/1", "1058SP0001/1", "1058SP0001/2"})
            QVERIFY(rows.contains(QString::fromLatin1(untouched)));
}

// Returns true when the server was killed before the call was answered. False means that the call
// finished first and the run proves nothing about an interrupted batch.
bool killDuringAutomatica(ServerProcess &server)
{
    std::atomic<bool> answered{false};
    std::thread caller([&] {
        postRpc(server.port(), request("Automatica", {"T", "T", "I"}));
        answered = true;
    });
    QThread::msleep(1500);
    // Read before the kill, because the broken connection also ends postRpc and sets answered.
    const bool killedMidCall = !answered;
    server.killHard();
    // Joined after the kill, which breaks the connection and so lets the caller return.
    caller.join();
    return killedMidCall;
}

} // namespace servertest
