/*
 * Drives a running server through its JSON-RPC methods and compares what its batch journal records
 * with what really changed in FORNCMPEXTRA. Each check builds a known database state, calls the
 * server over HTTP, reads the table directly through the database, and then reads the history and
 * its pairs back through the server. Pairs travel as text such as "I 1058SP0001/3", so the
 * expected, previewed, journaled and stored sets can be compared as sorted string lists. The
 * helpers return values and throw std::runtime_error on an unusable answer, while the checks use
 * QtTest macros, which return from the check at the first failure. The upgrade and kill checks
 * start their own servers, because the database has to be changed or the process ended between
 * calls.
 */
#include "JournalScenarios.h"

#include "ServerFixture.h"
#include "ServerProcess.h"

#include "host/db/DatabaseConnection.h"
#include "host/db/DatabaseUrl.h"
#include "host/db/Schema.h"

#include <QDate>
#include <QElapsedTimer>
#include <QThread>
#include <QSqlQuery>
#include <QtTest>
#include <httplib.h>
#include <atomic>
#include <stdexcept>
#include <thread>

using nlohmann::json;

namespace servertest {

// Posts one request on a fresh client, so calls from several threads share no connection. Failures
// come back as a value and not as an exception: no response or a body that is not JSON gives an
// object with only "transport", which has neither "result" nor "error". A thread may therefore
// call this while the server is being killed.
json callAs(int port, const std::string &method, json params, const std::string &user, const std::string &token)
{
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(900, 0);  // the bulk calls of the kill scenario run for minutes on a loaded machine
    httplib::Headers headers;
    // An empty user or token leaves its header out altogether instead of sending it blank.
    if (!user.empty())
        headers.emplace("X-ERP-Usuario", user);
    if (!token.empty())
        headers.emplace("Authorization", "Bearer " + token);
    const auto res = client.Post("/rpc/Cmp08100.rdmFornCmpExtra", headers, request(method, std::move(params)).dump(),
                                 "application/json");
    if (!res)
        return {{"transport", httplib::to_string(res.error())}};
    // With exceptions turned off, a body that does not parse yields a discarded value, which is
    // tested next and reported with its HTTP status.
    json answer = json::parse(res->body, nullptr, false);
    if (answer.is_discarded())
        return {{"transport", "HTTP " + std::to_string(res->status)}};
    answer["httpStatus"] = res->status;
    return answer;
}

namespace {

// The history must show this name for batches made through call(); checkJournalExactness compares
// it with the user column.
const std::string kUser = "joana.silva";

json call(int port, const std::string &method, json params)
{
    return callAs(port, method, std::move(params), kUser);
}

// Zero means only that the answer has no "error" member, which is also true of a transport
// failure. Where success matters, read the count with rowsOf() as well, since that throws when
// there is no result.
int errorOf(const json &answer)
{
    return answer.contains("error") ? answer["error"]["code"].get<int>() : 0;
}

// Throws instead of returning a default, so a refusal or a lost connection can't pass for a count
// of 0; the exception carries the whole answer.
long long rowsOf(const json &answer)
{
    if (!answer.contains("result") || !answer["result"].is_number())
        throw std::runtime_error("no count: " + answer.dump());
    return answer["result"].get<long long>();
}

// Each row comes back as the requested fields joined by '|' in the order of the fields list, so
// callers pick values by position. A NULL reads as "<null>".
QStringList packetOf(int port, const std::string &method, json params, const QStringList &fields)
{
    const json answer = call(port, method, std::move(params));
    if (!answer.contains("result") || !answer["result"].is_string())
        throw std::runtime_error(method + ": no packet: " + answer.dump());
    return packetRows(answer["result"].get<std::string>(), fields);
}

// The order matters: callers cut rows by position, and section(3) of a row starts at NMMETODO.
const QStringList kBatchFields = {"NRLOTE", "NMUSUARIO", "IDUSUVERIFICADO", "NMMETODO", "QTINCLUIDOS", "QTEXCLUIDOS",
                                  "QTIGNORADOS", "NRLOTEDESFEITO"};

// The history, newest first, as "NRLOTE|user|verified|method|added|removed|skipped|undone".
QStringList batches(int port, json filters = {"", "", "", "", "", "", ""})
{
    // The seven filters are, in order: from date, to date, user, municipality, supplier, "older
    // than this batch number" and the maximum number of rows. An empty string leaves that filter
    // out.
    return packetOf(port, "GetLotes", std::move(filters), kBatchFields);
}

QString batchNumber(const QString &row)
{
    return row.section(QLatin1Char('|'), 0, 0);
}

// A batch's pairs as "I 1058SP0001/3", read two per page; the pages must come in key order
// (the test's codes sort the same in every engine: byte order of ASCII and UTF-8).
QStringList pairsOf(int port, const QString &batch)
{
    // Declared outside the paging loop together with the previous key, so the order is also
    // checked from the last row of one page to the first row of the next.
    QStringList all;
    QString previousKey;
    for (int offset = 0;; offset += 2) {
        const QStringList page = packetOf(port, "GetParesLote", {batch.toStdString(), std::to_string(offset), "2"},
                                          {"IDOPERACAO", "CDPAIS", "SGESTADO", "CDMUNICIPIO", "CDFORNECED"});
        for (const QString &row : page) {
            const QStringList v = row.split(QLatin1Char('|'));
            const QString key = v[1] + v[2] + v[3] + QLatin1Char('/') + v[4];
            // The comparison is strict, so a pair that came twice, for example on two overlapping
            // pages, fails as well. Codes compare as text: 1058SP0001/10 comes before
            // 1058SP0001/3.
            if (!previousKey.isEmpty() && !(previousKey < key))
                throw std::runtime_error(("GetParesLote out of key order: " + previousKey + " before " + key).toStdString());
            previousKey = key;
            all << v[0] + QLatin1Char(' ') + key;
        }
        // A short page ends the loop. Three pairs take the offsets 0 and 2; four pairs take 0, 2
        // and 4, the last page being empty.
        if (page.size() < 2)
            break;
    }
    // The pages come in key order without regard to the operation, whereas the expected lists are
    // sorted with the tag in front, so all "E" entries precede the "I" ones.
    all.sort();
    return all;
}

QStringList tagged(const char *op, const QStringList &pairs)
{
    QStringList out;
    for (const QString &p : pairs)
        out << QLatin1String(op) + QLatin1Char(' ') + p;
    return out;
}

// Computes the table a change should leave, on a copy of the given rows. The result is sorted
// because it is compared element by element with fornCmpExtraRows().
QStringList applied(QStringList table, const QStringList &added, const QStringList &removed)
{
    table += added;
    for (const QString &r : removed)
        table.removeAll(r);
    table.sort();
    return table;
}

struct PreviewResult
{
    QStringList pairs;       // "I 1058SP0001/3"
    long long toAdd = 0;     // sums of the per-state counts
    long long toRemove = 0;
};

// Asks for the same preview twice, as the last parameter selects the form: "E" gives counts per
// state, "P" the single pairs. Getting both lets the caller check that the sums and the list agree
// with the same expectation.
PreviewResult previewOf(int port, const std::string &method, json params)
{
    PreviewResult p;
    // A copy, so that the "P" added to params further down does not end up behind the "E".
    json perState = params;
    perState.push_back("E");
    for (const QString &row : packetOf(port, method, perState, {"QTINCLUIR", "QTEXCLUIR"})) {
        p.toAdd += row.section(QLatin1Char('|'), 0, 0).toLongLong();
        p.toRemove += row.section(QLatin1Char('|'), 1, 1).toLongLong();
    }
    params.push_back("P");
    for (const QString &row : packetOf(port, method, params, {"IDOPERACAO", "CDPAIS", "SGESTADO", "CDMUNICIPIO", "CDFORNECED"})) {
        const QStringList v = row.split(QLatin1Char('|'));
        p.pairs << v[0] + QLatin1Char(' ') + v[1] + v[2] + v[3] + QLatin1Char('/') + v[4];
    }
    p.pairs.sort();
    return p;
}

// A supplier code with what list encodings must escape or count right: a comma, quotes, a
// backslash, brackets, digits and a colon, letters outside ASCII.
const QString kOddSupplier = QString::fromUtf8("é,\"x'\\ [7]:2;{ñ}");

// Quotes a value as an SQL literal by doubling its apostrophes, which kOddSupplier needs: x'y
// becomes 'x''y'. The inner QString is a copy because replace() changes the string it is called
// on.
QString sqlText(const QString &value)
{
    return QLatin1Char('\'') + QString(value).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

QString addOddSupplier()
{
    return QStringLiteral("INSERT INTO FORNECEDOR (CDFORNECED, NRINSJURFORN, IDTPIJURFORN, NMRAZSOCFORN) VALUES (%1, "
                          "'99', 'O', 'Código estranho')")
        .arg(sqlText(kOddSupplier));
}

// The three values go into one arg() call, which fills the markers in a single pass, so text
// inside a value is not itself searched for markers.
QString addOddPair(const char *state, const char *municipality)
{
    return QStringLiteral("INSERT INTO FORNCMPEXTRA (CDPAIS, SGESTADO, CDMUNICIPIO, CDFORNECED) VALUES ('1058', '%1', "
                          "'%2', %3)")
        .arg(QLatin1String(state), QLatin1String(municipality), sqlText(kOddSupplier));
}

// "I 1058SP0001/3" -> its parts.
struct TaggedPair
{
    QString op, pais, estado, municipio, fornecedor;
};

// Cuts by fixed positions: in "I 1058SP0001/3" the operation is at 0, the country at 2 to 5, the
// state at 6 and 7, the municipality at 8 to 11 and the slash at 12. The supplier is all that
// follows, so its code may contain any character, a slash included.
TaggedPair parsePair(const QString &tagged)
{
    return {tagged.left(1), tagged.mid(2, 4), tagged.mid(6, 2), tagged.mid(8, 4), tagged.mid(13)};
}

} // namespace

// Runs each case on a fresh fixture through the full cycle: preview, change, history, pairs,
// filters, undo and a refused second undo. The expectation is written once, as the added and
// removed pairs, and the preview, the table and the journal are all held to it.
void checkJournalExactness(int port, const QString &url)
{
    // One change and its net effect on the table. The added and removed lists may be in any order,
    // since they are sorted before they are compared.
    struct Case
    {
        const char *name;
        std::string method;
        json params;
        std::string previewMethod;  // empty: no preview for this method
        QStringList added, removed;
        // The default lets a case leave out the last member; only the cases with the odd supplier
        // need extra rows.
        QStringList setup = {};  // statements after the fixture
    };
    const QString odd = kOddSupplier;
    // The first number of a delta row is its kind: 4 inserts the row and 2 deletes it.
    const std::string insertSp0002 = supplierListDelta({{4, "1058", "SP", "0002", "2"}, {2, "1058", "RJ", "0001", "1"}});
    // Deletes a pair and inserts it again in one delta. The table ends as it began, so the case
    // expects no batch at all.
    const std::string deleteAndInsertAgain = supplierListDelta({{2, "1058", "SP", "0001", "1"}, {4, "1058", "SP", "0001", "1"}});
    // A modification takes two rows, 1 with the old values and 8 with the new ones. The journal
    // has no such operation: it is expected as SP0001/2 removed and SP0002/2 added.
    const std::string modify = supplierListDelta({{1, "1058", "SP", "0001", "2"}, {8, "1058", "SP", "0002", "2"}});
    // The fixture holds three pairs: RJ0001/1, SP0001/1 and SP0001/2, with the suppliers 1, 2, 3
    // and 10. The first case asks for two municipalities by two suppliers, four pairs, of which
    // SP0001/1 exists, so three are added. "T" stands for all: T/T with "E" removes the three
    // pairs. The export gives suppliers 2 and 3 the municipalities of supplier 1, which makes four
    // pairs less the existing SP0001/2.
    const std::vector<Case> cases = {
        {"insert: one pair already there", "Automatica", {"'1058SP0001','1058SP0002'", "'1','3'", "I"}, "PreviaAutomatica",
         {"1058SP0001/3", "1058SP0002/1", "1058SP0002/3"}, {}},
        {"insert: every pair already there", "Automatica", {"'1058SP0001'", "'1','2'", "I"}, "PreviaAutomatica", {}, {}},
        {"exclusion: one pair already absent", "Automatica", {"'1058SP0001','1058RJ0002'", "'1','3'", "E"},
         "PreviaAutomatica", {}, {"1058SP0001/1"}},
        {"exclusion T/T", "Automatica", {"T", "T", "E"}, "PreviaAutomatica", {},
         {"1058RJ0001/1", "1058SP0001/1", "1058SP0001/2"}},
        {"export: one destination already served", "SetExpFornCmpExt", {"'2','3'", "", "", "T", "1"},
         "PreviaExpFornCmpExt", {"1058RJ0001/2", "1058RJ0001/3", "1058SP0001/3"}, {}},
        {"SetData insert and delete", "SetData", {insertSp0002}, "", {"1058SP0002/2"}, {"1058RJ0001/1"}},
        {"SetData delete and insert again", "SetData", {deleteAndInsertAgain}, "", {}, {}},
        {"SetData modification", "SetData", {modify}, "", {"1058SP0002/2"}, {"1058SP0001/2"}},
        {"SetData: added and removed in one municipality", "SetData",
         {supplierListDelta({{2, "1058", "SP", "0001", "2"}, {4, "1058", "SP", "0001", "3"}, {4, "1058", "SP", "0001", "10"}})},
         "", {"1058SP0001/10", "1058SP0001/3"}, {"1058SP0001/2"}},
        {"odd supplier code: SetData insert", "SetData",
         {supplierListDelta({{4, "1058", "SP", "0002", odd}, {4, "1058", "SP", "0002", "3"}})}, "",
         {"1058SP0002/3", "1058SP0002/" + odd}, {}, {addOddSupplier()}},
        {"odd supplier code: insert T", "Automatica", {"'1058RJ0002'", "T", "I"}, "PreviaAutomatica",
         {"1058RJ0002/1", "1058RJ0002/10", "1058RJ0002/2", "1058RJ0002/3", "1058RJ0002/" + odd}, {}, {addOddSupplier()}},
        {"odd supplier code: exclusion T/T", "Automatica", {"T", "T", "E"}, "PreviaAutomatica", {},
         {"1058RJ0001/1", "1058SP0001/1", "1058SP0001/2", "1058SP0001/" + odd, "1058SP0002/" + odd},
         {addOddSupplier(), addOddPair("SP", "0001"), addOddPair("SP", "0002")}},
    };
    for (const Case &c : cases) {
        // Rebuilt for each case, so that the history starts empty and the batch looked for below
        // is the only one.
        createFixture(url, false);
        for (const QString &sql : c.setup)
            execSql(url, sql);
        // Taken after the setup statements, so pairs they inserted count as already there, both
        // for the change and for the undo that must restore this state.
        const QStringList before = fornCmpExtraRows(url);
        // Its size is also the number of pairs the undo must report further down.
        const QStringList expectedPairs = tagged("E", c.removed) + tagged("I", c.added);
        if (!c.previewMethod.empty()) {
            const PreviewResult preview = previewOf(port, c.previewMethod, c.params);
            QCOMPARE(preview.toAdd, static_cast<long long>(c.added.size()));
            QCOMPARE(preview.toRemove, static_cast<long long>(c.removed.size()));
            QStringList sortedExpected = expectedPairs;
            sortedExpected.sort();
            QCOMPARE(preview.pairs, sortedExpected);
            QCOMPARE(fornCmpExtraRows(url), before);  // the preview wrote nothing
        }
        const json answer = call(port, c.method, c.params);
        QVERIFY2(answer.contains("result"), (std::string(c.name) + ": " + answer.dump()).c_str());
        const QStringList after = fornCmpExtraRows(url);
        QCOMPARE(after, applied(before, c.added, c.removed));
        const QStringList history = batches(port);
        if (c.added.isEmpty() && c.removed.isEmpty()) {
            QVERIFY2(history.isEmpty(), c.name);  // nothing changed, nothing recorded
            continue;
        }
        QCOMPARE(history.size(), 1);
        const QString batch = batchNumber(history[0]);
        // The last three columns say that the batch is unverified ("N"), skipped nothing and
        // undoes no other batch. The first arg() call fills %1 to %3 and the next two fill the
        // counts of added and removed pairs.
        QCOMPARE(history[0], QStringLiteral("%1|%2|N|%3|%4|%5|0|<null>")
                                 .arg(batch, QString::fromStdString(kUser), QString::fromStdString(c.method))
                                 .arg(c.added.size())
                                 .arg(c.removed.size()));
        QStringList sortedExpected = expectedPairs;
        sortedExpected.sort();
        QCOMPARE(pairsOf(port, batch), sortedExpected);
        // The history finds the batch by each of its municipalities and suppliers, and not by others.
        for (const QString &pair : sortedExpected) {
            const TaggedPair p = parsePair(pair);
            QCOMPARE(batches(port, {"", "", "", (p.pais + p.estado + p.municipio).toStdString(), "", "", ""}).size(), 1);
            QCOMPARE(batches(port, {"", "", "", "", p.fornecedor.toStdString(), "", ""}).size(), 1);
        }
        QCOMPARE(batches(port, {"", "", "", "0055SP0001", "", "", ""}).size(), 0);
        // This is the part of the odd supplier code before its comma. Finding nothing shows that
        // the filter compares whole codes, not pieces of a stored list.
        QCOMPARE(batches(port, {"", "", "", "", "é", "", ""}).size(), 0);
        if (c.method != "SetData")
            QCOMPARE(rowsOf(answer), static_cast<long long>(c.added.size() + c.removed.size()));

        // The undo reverses both directions at once: it deletes the added pairs, puts back the
        // removed ones and answers with the sum. A batch with two added and one removed gives 3.
        QCOMPARE(rowsOf(call(port, "DesfazerLote", {batch.toStdString()})), static_cast<long long>(expectedPairs.size()));
        QCOMPARE(fornCmpExtraRows(url), before);
        // A batch can be undone only once. The second request must be refused with -32002, change
        // no pair and leave no batch, so the history stays at two entries: the change and its
        // undo.
        const json again = call(port, "DesfazerLote", {batch.toStdString()});
        QCOMPARE(errorOf(again), -32002);
        QCOMPARE(fornCmpExtraRows(url), before);
        QCOMPARE(batches(port).size(), 2);
        if (QTest::currentTestFailed()) {
            qWarning("case: %s", c.name);
            return;
        }
    }
}

// Covers undos whose batch no longer matches the table: pairs changed since, a supplier deleted
// since, and two undos arriving together.
void checkUndo(int port, const QString &url)
{
    // Unrelated changes after the batch stay; a pair of the batch removed since is not touched.
    createFixture(url, false);
    const QStringList before = fornCmpExtraRows(url);
    QCOMPARE(rowsOf(call(port, "Automatica", {"'1058SP0002'", "'1','3'", "I"})), 2LL);
    const QString batch = batchNumber(batches(port)[0]);
    QCOMPARE(rowsOf(call(port, "SetData", {supplierListDelta({{4, "1058", "RJ", "0002", "10"}})})), 1LL);
    QCOMPARE(rowsOf(call(port, "SetData", {supplierListDelta({{2, "1058", "SP", "0002", "1"}})})), 1LL);
    // The batch added SP0002/1 and SP0002/3, but the first has been deleted meanwhile. Only
    // SP0002/3 is left to remove, hence 1 and not 2.
    QCOMPARE(rowsOf(call(port, "DesfazerLote", {batch.toStdString()})), 1LL);
    QCOMPARE(fornCmpExtraRows(url), applied(before, {"1058RJ0002/10"}, {}));
    const QString undo = batches(port)[0];
    // From the method on, the columns read 0 added, 1 removed, 0 skipped. A pair that was already
    // gone is not counted as skipped.
    QCOMPARE(undo.section(QLatin1Char('|'), 3), QStringLiteral("DesfazerLote|0|1|0|") + batch);
    QCOMPARE(pairsOf(port, batchNumber(undo)), QStringList{"E 1058SP0002/3"});
    // The undo is a batch too: undoing it puts the pair back.
    QCOMPARE(rowsOf(call(port, "DesfazerLote", {batchNumber(undo).toStdString()})), 1LL);
    QCOMPARE(fornCmpExtraRows(url), applied(before, {"1058RJ0002/10", "1058SP0002/3"}, {}));

    // A removed pair whose supplier no longer exists is skipped and counted.
    createFixture(url, false);
    QCOMPARE(rowsOf(call(port, "SetData", {supplierListDelta({{4, "1058", "RJ", "0002", "10"}})})), 1LL);
    // Supplier 10 has the pair just inserted and supplier 2 has SP0001/2, so the exclusion removes
    // two.
    QCOMPARE(rowsOf(call(port, "Automatica", {"T", "'10','2'", "E"})), 2LL);
    const QString exclusion = batchNumber(batches(port)[0]);
    execSql(url, QStringLiteral("DELETE FROM FORNECEDOR WHERE CDFORNECED = '10'"));
    QCOMPARE(rowsOf(call(port, "DesfazerLote", {exclusion.toStdString()})), 1LL);
    // One pair put back and one skipped: SP0001/2 returns, while RJ0002/10 can't because supplier
    // 10 has been deleted.
    QCOMPARE(batches(port)[0].section(QLatin1Char('|'), 3), QStringLiteral("DesfazerLote|1|0|1|") + exclusion);
    QCOMPARE(fornCmpExtraRows(url), QStringList({"1058RJ0001/1", "1058SP0001/1", "1058SP0001/2"}));

    // Two clients undo the same batch at once: it is undone once.
    for (int round = 0; round < 3; ++round) {
        // The race is run on three fresh fixtures, since a single round may happen to run the two
        // calls one after the other.
        createFixture(url, false);
        const QStringList start = fornCmpExtraRows(url);
        QCOMPARE(rowsOf(call(port, "Automatica", {"T", "'1'", "E"})), 2LL);
        const std::string target = batchNumber(batches(port)[0]).toStdString();
        // Each thread writes only its own element and both are joined before the array is read, so
        // no lock is needed.
        json answers[2];
        std::thread a([&] { answers[0] = callAs(port, "DesfazerLote", {target}, "ana"); });
        std::thread b([&] { answers[1] = callAs(port, "DesfazerLote", {target}, "beto"); });
        a.join();
        b.join();
        const int ok = (errorOf(answers[0]) == 0) + (errorOf(answers[1]) == 0);
        QCOMPARE(ok, 1);
        // The winner must have restored both pairs and the loser must be refused with -32002. For
        // a lost connection errorOf() is 0 too, but then rowsOf() throws, so it can't count as a
        // win.
        for (const json &r : answers)
            QVERIFY2(errorOf(r) == 0 ? rowsOf(r) == 2 : errorOf(r) == -32002, r.dump().c_str());
        QCOMPARE(fornCmpExtraRows(url), start);
        QCOMPARE(batches(port).size(), 2);
    }
}

// Checks each history filter on three batches by two users, then sends malformed parameters and
// verifies that they are refused without leaving a trace in the table or the history.
void checkHistoryAndHostileInput(int port, const QString &url)
{
    createFixture(url, false);
    QVERIFY(callAs(port, "Automatica", {"'1058SP0002'", "'1'", "I"}, "ana").contains("result"));
    QVERIFY(callAs(port, "Automatica", {"'1058RJ0002'", "'3'", "I"}, "beto").contains("result"));
    QVERIFY(callAs(port, "Automatica", {"'1058RJ0002'", "'1'", "I"}, "ana").contains("result"));
    // Newest first, so all[0] is ana's RJ0002/1, all[1] beto's RJ0002/3 and all[2] ana's SP0002/1.
    // The filter results below follow from these positions.
    const QStringList all = batches(port);
    QCOMPARE(all.size(), 3);
    QVERIFY(batchNumber(all[0]).toLongLong() > batchNumber(all[1]).toLongLong());  // newest first
    auto numbers = [](const QStringList &rows) {
        QStringList n;
        for (const QString &r : rows)
            n << batchNumber(r);
        return n;
    };
    QCOMPARE(numbers(batches(port, {"", "", "ana", "", "", "", ""})), QStringList({batchNumber(all[0]), batchNumber(all[2])}));
    QCOMPARE(numbers(batches(port, {"", "", "", "1058RJ0002", "", "", ""})),
             QStringList({batchNumber(all[0]), batchNumber(all[1])}));
    QCOMPARE(numbers(batches(port, {"", "", "", "", "3", "", ""})), QStringList{batchNumber(all[1])});
    QCOMPARE(numbers(batches(port, {"", "", "", "", "", "", "1"})), QStringList{batchNumber(all[0])});
    // This is how a client fetches the next page: batches older than the last one it has, one row
    // at most. The batch named in the filter is itself left out.
    QCOMPARE(numbers(batches(port, {"", "", "", "", "", batchNumber(all[0]).toStdString(), "1"})),
             QStringList{batchNumber(all[1])});
    // Two days ahead, despite the name. A batch dated one day later than the local clock still
    // falls before this date, so the range tests do not depend on the time of day.
    const std::string tomorrow = QDate::currentDate().addDays(2).toString(Qt::ISODate).toStdString();
    QCOMPARE(batches(port, {"2000-01-01", tomorrow, "", "", "", "", ""}).size(), 3);
    QCOMPARE(batches(port, {tomorrow, "", "", "", "", "", ""}).size(), 0);
    QCOMPARE(batches(port, {"", "2000-01-01", "", "", "", "", ""}).size(), 0);
    QCOMPARE(batches(port, {"", "", "ninguém", "", "", "", ""}).size(), 0);

    const QStringList table = fornCmpExtraRows(url);
    // Closes the list and appends a DELETE. It must be refused as a malformed code list; had the
    // DELETE run, the table comparison after the loop would fail.
    const std::string injection = "'1058SP0002'); DELETE FROM FORNCMPEXTRA; --";
    // Most entries break one rule: a month 13, a word for a date, row limits of 0 and 1001, a
    // number written as 1e3, a municipality code cut short, a negative number, too few parameters,
    // an unknown mode "X". The run of nines has 23 digits and does not fit in 64 bits.
    const std::vector<std::pair<std::string, json>> hostile = {
        {"GetLotes", {"2026-13-01", "", "", "", "", "", ""}},
        {"GetLotes", {"ontem", "", "", "", "", "", ""}},
        {"GetLotes", {"", "", "", "", "", "", "0"}},
        {"GetLotes", {"", "", "", "", "", "", "1001"}},
        {"GetLotes", {"", "", "", "", "", "", "1e3"}},
        {"GetLotes", {"", "", "", "1058SP", "", "", ""}},
        {"GetLotes", {"", "", "", "", "", "-5", ""}},
        {"GetLotes", {"", "", ""}},
        {"GetParesLote", {"abc", "", ""}},
        {"GetParesLote", {"", "", ""}},
        {"GetParesLote", {"1", "-1", ""}},
        {"DesfazerLote", {"1 OR 1=1"}},
        {"DesfazerLote", {"-1"}},
        {"DesfazerLote", {""}},
        {"DesfazerLote", {" 1"}},
        {"DesfazerLote", {"99999999999999999999999"}},
        {"PreviaAutomatica", {injection, "T", "E", "E"}},
        {"PreviaAutomatica", {"T", "T", "E", "X"}},
        {"PreviaAutomatica", {"T", "T", "X", "E"}},
        {"PreviaExpFornCmpExt", {"", "X", "", "T", "1", "E"}},
        {"PreviaExpFornCmpExt", {injection, "", "", "T", "1", "P"}},
    };
    for (const auto &[method, params] : hostile) {
        const json answer = call(port, method, params);
        // -32602 is the JSON-RPC code for invalid parameters. The method and its parameters go
        // into the failure text because the loop gives no other hint of the entry.
        QVERIFY2(errorOf(answer) == -32602, (method + " " + params.dump() + ": " + answer.dump()).c_str());
        QVERIFY(!answer["error"]["message"].get<std::string>().empty());
    }
    QCOMPARE(errorOf(call(port, "DesfazerLote", {"987654321"})), -32602);  // unknown batch
    QCOMPARE(fornCmpExtraRows(url), table);
    QCOMPARE(batches(port).size(), 3);
}

// Takes a current database back to the shape of version 1, upgrades it with initSchema() and
// checks that the journal is there and empty while the existing rows are unchanged.
void checkUpgradeFromVersion1(const QString &url)
{
    createFixture(url, false);
    const QStringList rows = fornCmpExtraRows(url);
    const DatabaseEngine engine = DatabaseUrl::parse(url).engine;
    // What version 1 had: the same tables without the journal.
    execSql(url, QStringLiteral("DROP TABLE LOTEFORNCMPEXTRAMUN"));
    execSql(url, QStringLiteral("DROP TABLE LOTEFORNCMPEXTRA"));
    // SQLite has no sequences, so there is none to drop there.
    if (engine != DatabaseEngine::SQLite)
        execSql(url, QStringLiteral("DROP SEQUENCE SQ_LOTEFORNCMPEXTRA"));
    // The stored number decides where the upgrade starts, so it has to be lowered together with
    // the dropped tables.
    execSql(url, QStringLiteral("UPDATE VERSAOESQUEMA SET NRVERSAO = 1 WHERE CDCOMPONENTE = 'ERP'"));
    {
        QSqlDatabase db = openDatabase(url, QStringLiteral("journal-upgrade"));
        QCOMPARE(schemaVersion(db), 1);
        initSchema(db);
        QCOMPARE(schemaVersion(db), kSchemaVersion);
        initSchema(db);  // again: nothing to do
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM LOTEFORNCMPEXTRA")) && q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM MUNICIPIO")) && q.next());
        QCOMPARE(q.value(0).toInt(), 5);
    }
    // Called after the block has ended: Qt wants no QSqlDatabase or QSqlQuery of a connection left
    // alive when the connection is removed.
    closeDatabase(QStringLiteral("journal-upgrade"));
    QCOMPARE(fornCmpExtraRows(url), rows);
}

// Lets a real server write two batches, moves them into the older table layout by hand and
// upgrades. The history and pairs read before the change serve as the expectation afterwards, and
// undoing both batches must lead back to the starting table.
void checkUpgradeFromVersion4(const QString &url, const QStringList &serverArgs)
{
    createFixture(url, false);
    execSql(url, addOddSupplier());
    execSql(url, addOddPair("SP", "0001"));
    const QStringList start = fornCmpExtraRows(url);
    QStringList history;
    QStringList pairs[2];
    {
        ServerProcess server(serverArgs);
        QVERIFY2(server.started(), qPrintable(server.standardError()));
        // The three fixture pairs and the odd supplier's pair in SP0001.
        QCOMPARE(rowsOf(call(server.port(), "Automatica", {"T", "T", "E"})), 4LL);
        QCOMPARE(rowsOf(call(server.port(), "SetData", {supplierListDelta({{4, "1058", "RJ", "0002", kOddSupplier},
                                                                            {4, "1058", "SP", "0002", "2"},
                                                                            {4, "1058", "SP", "0002", "10"}})})),
                 3LL);
        // Newest first: history[0] is the SetData batch with three pairs and history[1] the
        // exclusion with four. The indexes of pairs follow the same order.
        history = batches(server.port());
        QCOMPARE(history.size(), 2);
        for (int i = 0; i < 2; ++i)
            pairs[i] = pairsOf(server.port(), batchNumber(history[i]));
        QCOMPARE(pairs[0].size(), 3);
        QCOMPARE(pairs[1].size(), 4);
    }
    // Version 4 kept one row per pair. As after a conversion that failed half-way (Firebird commits
    // each statement): the new table holds the newer batch already, the old one every batch.
    const DatabaseEngine engine = DatabaseUrl::parse(url).engine;
    execSql(url, QStringLiteral("CREATE TABLE LOTEFORNCMPEXTRAPAR (NRLOTE BIGINT NOT NULL, CDPAIS VARCHAR(4) NOT NULL, "
                                "SGESTADO VARCHAR(2) NOT NULL, CDMUNICIPIO VARCHAR(4) NOT NULL, CDFORNECED VARCHAR(21) "
                                "NOT NULL, IDOPERACAO VARCHAR(1) NOT NULL, CONSTRAINT PK_LOTEFORNCMPEXTRAPAR PRIMARY KEY "
                                "(NRLOTE, CDPAIS, SGESTADO, CDMUNICIPIO, CDFORNECED))%1")
                     .arg(engine == DatabaseEngine::SQLite ? QStringLiteral(" WITHOUT ROWID") : QString()));
    // Both batches go into the old table, including the one the new table keeps, so the upgrade
    // meets pairs that are converted already and must not record them twice.
    for (int i = 0; i < 2; ++i)
        for (const QString &tagged : pairs[i]) {
            const TaggedPair p = parsePair(tagged);
            execSql(url, QStringLiteral("INSERT INTO LOTEFORNCMPEXTRAPAR (NRLOTE, CDPAIS, SGESTADO, CDMUNICIPIO, "
                                        "CDFORNECED, IDOPERACAO) VALUES (%1, '%2', '%3', '%4', %5, '%6')")
                             .arg(batchNumber(history[i]), p.pais, p.estado, p.municipio, sqlText(p.fornecedor), p.op));
        }
    // Leaves only the newer batch in the new table, which makes the conversion look half done.
    execSql(url, QStringLiteral("DELETE FROM LOTEFORNCMPEXTRAMUN WHERE NRLOTE <> ") + batchNumber(history[0]));
    execSql(url, QStringLiteral("UPDATE VERSAOESQUEMA SET NRVERSAO = 4 WHERE CDCOMPONENTE = 'ERP'"));
    {
        QSqlDatabase db = openDatabase(url, QStringLiteral("journal-upgrade-4"));
        initSchema(db);
        QCOMPARE(schemaVersion(db), kSchemaVersion);
        initSchema(db);
    }
    closeDatabase(QStringLiteral("journal-upgrade-4"));
    // countRows() gives -1 when the query can't run, here because the table no longer exists; an
    // empty table would give 0.
    QCOMPARE(countRows(url, QStringLiteral("SELECT COUNT(*) FROM LOTEFORNCMPEXTRAPAR")), -1LL);  // dropped
    ServerProcess server(serverArgs);
    QVERIFY(server.started());
    QCOMPARE(batches(server.port()), history);
    for (int i = 0; i < 2; ++i)
        QCOMPARE(pairsOf(server.port(), batchNumber(history[i])), pairs[i]);
    // Both batches contain the odd code, one removing it from SP0001 and the other adding it to
    // RJ0002, so its filter must find two after the conversion.
    QCOMPARE(batches(server.port(), {"", "", "", "", kOddSupplier.toStdString(), "", ""}).size(), 2);
    QCOMPARE(rowsOf(call(server.port(), "DesfazerLote", {batchNumber(history[0]).toStdString()})), 3LL);
    QCOMPARE(rowsOf(call(server.port(), "DesfazerLote", {batchNumber(history[1]).toStdString()})), 4LL);
    QCOMPARE(fornCmpExtraRows(url), start);
}

// The fixture has three pairs and the other connection deletes SP0001/2, so the exclusion may
// claim only the remaining two.
void checkExclusionBesideAnotherWriter(int port, const QString &url)
{
    // Another connection has deleted a pair the exclusion selects and not committed yet. The
    // exclusion waits for it (SQLite: for the write lock; PostgreSQL and Firebird: in its DELETE,
    // on that row, then fails on the concurrent change and runs again): the batch holds exactly
    // the pairs it removed.
    createFixture(url, false);
    const DatabaseEngine engine = DatabaseUrl::parse(url).engine;
    const QString name = QStringLiteral("other-writer");
    {
        QSqlDatabase other = openDatabase(url, name);
        QVERIFY(other.transaction());
        QSqlQuery del(other);
        QVERIFY(del.exec(QStringLiteral("DELETE FROM FORNCMPEXTRA WHERE CDPAIS = '1058' AND SGESTADO = 'SP' AND "
                                        "CDMUNICIPIO = '0001' AND CDFORNECED = '2'")));
        json answer;
        // Runs in a thread because the call can't return until this thread commits. The answer is
        // read only after join().
        std::thread exclusion([&] { answer = call(port, "Automatica", {"T", "T", "E"}); });
        if (engine == DatabaseEngine::PostgreSQL) {
            // Until the server's DELETE waits on the row (at most 30 s).
            for (int i = 0; i < 300 && countRows(url, QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE "
                                                                     "wait_event_type = 'Lock' AND query LIKE 'DELETE%'"))
                                           == 0;
                 ++i)
                QThread::msleep(100);
        } else {
            // No lock view is polled for the other engines; a fixed pause gives the exclusion time
            // to reach the lock. The expected counts would be the same if it started after the
            // commit, so a shorter pause could let the test pass without any overlap.
            QThread::msleep(1500);
        }
        // The commit has to come before join(): the exclusion is waiting for the lock held here,
        // and joining first would have each side wait for the other.
        QVERIFY(other.commit());
        exclusion.join();
        QCOMPARE(rowsOf(answer), 2LL);
    }
    closeDatabase(name);
    QCOMPARE(fornCmpExtraRows(url), QStringList());
    const QStringList history = batches(port);
    QCOMPARE(history.size(), 1);
    QCOMPARE(pairsOf(port, batchNumber(history[0])), QStringList({"E 1058RJ0001/1", "E 1058SP0001/1"}));
}

// Kills the server in the middle of a large undo and accepts just two outcomes, nothing undone or
// everything undone, with the table and the journal agreeing in both. A new server must then be
// able to finish the job.
void checkKillDuringUndo(const QString &url, const QStringList &serverArgs, const std::function<void()> &waitForOrphans)
{
    {
        const QString name = QStringLiteral("undo-big");
        {
            QSqlDatabase db = openDatabase(url, name);
            DemoOptions demo;
            demo.suppliers = 40;  // 5,564 municipalities x 40: 222,560 pairs, 120 of them there already
            loadDemoData(db, demo);
        }
        closeDatabase(name);
    }
    const QStringList before = fornCmpExtraRows(url);
    QString batch;
    long long added = 0;
    qint64 runMs = 0;
    {
        ServerProcess server(serverArgs);
        QVERIFY2(server.started(), qPrintable(server.standardError()));
        QElapsedTimer run;
        run.start();
        added = rowsOf(call(server.port(), "Automatica", {"T", "T", "I"}));
        // Kept as a measure of this machine's speed; the delay before the kill is derived from it.
        runMs = run.elapsed();
        batch = batchNumber(batches(server.port()).value(0));
    }
    // With 120 of the 222,560 pairs there already, the run should add 222,440. A much smaller
    // batch could be undone before the kill.
    QVERIFY(added > 200000);
    const QStringList withBatch = fornCmpExtraRows(url);
    QCOMPARE(static_cast<long long>(withBatch.size()), before.size() + added);
    // SUM over no rows is NULL; COALESCE turns it into 0, so that "nothing recorded" can be
    // compared as a number.
    const QString pairsOfBatch = QStringLiteral("SELECT COALESCE(SUM(QTPARES), 0) FROM LOTEFORNCMPEXTRAMUN WHERE NRLOTE = ") + batch;
    const QString undoneBy = QStringLiteral("SELECT COUNT(*) FROM LOTEFORNCMPEXTRA WHERE NRLOTEDESFEITO = ") + batch;
    // The undo is a later batch with a higher number, so this counts the pairs recorded by the
    // undo alone.
    const QString laterPairs = QStringLiteral("SELECT COALESCE(SUM(QTPARES), 0) FROM LOTEFORNCMPEXTRAMUN WHERE NRLOTE > ") + batch;

    {
        ServerProcess server(serverArgs);
        QVERIFY(server.started());
        // Set by the calling thread and polled by this one, hence atomic.
        std::atomic<bool> answered{false};
        std::thread caller([&] {
            call(server.port(), "DesfazerLote", {batch.toStdString()});
            answered = true;
        });
        if (DatabaseUrl::parse(url).engine == DatabaseEngine::PostgreSQL) {
            // The undo takes a fraction of the run there: killed once its transaction has written
            // (its batch row goes in first), seen as a session of the server holding a transaction id.
            for (int i = 0; i < 6000 && !answered
                            && countRows(url, QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = "
                                                             "current_database() AND pid <> pg_backend_pid() AND "
                                                             "backend_xid IS NOT NULL"))
                                   == 0;
                 ++i)
                QThread::msleep(5);
        } else {
            // The undo walks the same pairs as the run and writes as many: killed early in it.
            QThread::msleep(static_cast<unsigned long>(std::max<qint64>(300, runMs / 10)));
        }
        // Read before the kill, because the broken connection also ends the call and sets the
        // flag.
        const bool killedMidCall = !answered;
        server.killHard();
        // Joined before the check below: a failing QVERIFY2 returns from the function, and
        // destroying a thread that is still joinable ends the program.
        caller.join();
        QVERIFY2(killedMidCall, "the undo ended before the kill: make the batch larger");
    }
    waitForOrphans();
    // A failed check inside the callback returns only from the callback, so the failure has to be
    // looked up here.
    if (QTest::currentTestFailed())
        return;
    const QStringList afterKill = fornCmpExtraRows(url);
    QCOMPARE(countRows(url, pairsOfBatch), added);
    // The missing answer does not tell whether the transaction was committed, so the journal
    // decides which of the two states the table must match.
    if (countRows(url, undoneBy) == 0) {
        // Rolled back as a whole: the table as before the undo, no pair of an undo recorded.
        QCOMPARE(afterKill.size(), withBatch.size());
        QVERIFY(afterKill == withBatch);
        QCOMPARE(countRows(url, laterPairs), 0LL);
    } else {
        // Committed just before the kill: the whole undo, recorded whole.
        QVERIFY(afterKill == before);
        QCOMPARE(countRows(url, laterPairs), added);
    }

    // The journal is usable: the batch is undone now (or refused as undone already), once.
    ServerProcess again(serverArgs);
    QVERIFY(again.started());
    const json undo = call(again.port(), "DesfazerLote", {batch.toStdString()});
    // A result means that the killed undo was rolled back, and -32002 that it was committed. From
    // here on both paths must look alike: the original table, one undo and its full number of
    // pairs.
    QVERIFY2(undo.contains("result") || errorOf(undo) == -32002, undo.dump().c_str());
    QVERIFY(fornCmpExtraRows(url) == before);
    QCOMPARE(countRows(url, undoneBy), 1LL);
    QCOMPARE(countRows(url, laterPairs), added);
}

} // namespace servertest
