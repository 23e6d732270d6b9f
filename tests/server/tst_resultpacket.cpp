// The packets the server's methods return, written from rows as they come: small answers in one
// go, large ones in batches on a thread of their own. Either way the reply holds the document
// the packet writer gives for the same values, as a JSON string.
#include "host/packet/PacketCodec.h"
#include "server/module/ResultPacket.h"
#include "server/rpc/RpcError.h"

#include <QtTest>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

using namespace appserver;

namespace {

constexpr int kColumns = 3;
using Row = std::array<std::optional<std::string>, kColumns>;

// Values with escapes, accents, NULLs, empty texts, and one name longer than its field.
Row rowNumber(int i)
{
    Row row;
    row[0] = std::to_string(i);
    if (i % 7 != 3)
        row[1] = i % 5 == 0 ? std::string() : "Fornecedor " + std::to_string(i) + (i % 3 ? " & Cia <Ltda>" : " São João \"Ã\"");
    row[2] = i == 9000 ? std::string(70, 'x') : "Ação 'x' " + std::to_string(i * 31 % 1000);
    return row;
}

void append(ResultPacket &packet, const Row &row)
{
    std::string_view views[kColumns];
    for (int c = 0; c < kColumns; ++c)
        views[c] = row[c] ? std::string_view(*row[c]) : std::string_view();
    packet.appendRow(views);
}

ResultPacket newPacket(long long maxBytes = 1LL << 30)
{
    return ResultPacket({{"CDFORNECED", 21}, {"NMRAZSOCFORN", 40}, {"NMFANTFORN", 40}}, maxBytes);
}

// The reply the packet writer gives for the same rows: widths widened to the longest value in
// UTF-8 bytes, as the server announces them.
std::string expectedReply(const std::string &prefix, const std::vector<Row> &rows)
{
    DataPacket packet;
    const int declared[kColumns] = {21, 40, 40};
    const char *names[kColumns] = {"CDFORNECED", "NMRAZSOCFORN", "NMFANTFORN"};
    for (int c = 0; c < kColumns; ++c) {
        PacketField f;
        f.name = QString::fromLatin1(names[c]);
        f.width = declared[c];
        packet.fields.push_back(f);
    }
    for (const Row &row : rows) {
        PacketRow r;
        for (int c = 0; c < kColumns; ++c) {
            if (!row[c]) {
                r.values.emplace_back(std::nullopt);
                continue;
            }
            packet.fields[c].width = std::max(packet.fields[c].width, static_cast<int>(row[c]->size()));
            r.values.emplace_back(QString::fromStdString(*row[c]));
        }
        packet.rows.push_back(std::move(r));
    }
    const QByteArray xml = writePacket(packet);
    return prefix + nlohmann::json(xml.toStdString()).dump();
}

} // namespace

class tst_ResultPacket : public QObject
{
    Q_OBJECT
private slots:
    void theReplyHoldsTheDocumentOfItsRows_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("prefixBytes");
        // Below, at and around one batch, several batches with a last partial one, and a reply
        // start too long for the room kept in front of the rows.
        for (int rows : {0, 1, 8191, 8192, 8193, 30017})
            QTest::addRow("%d rows", rows) << rows << 40;
        QTest::addRow("30017 rows, long reply start") << 30017 << 70000;
    }
    void theReplyHoldsTheDocumentOfItsRows()
    {
        QFETCH(int, rows);
        QFETCH(int, prefixBytes);
        std::vector<Row> values;
        for (int i = 0; i < rows; ++i)
            values.push_back(rowNumber(i));
        const std::string prefix = "{\"id\":\"" + std::string(static_cast<size_t>(prefixBytes), 'i') + "\",\"result\":";
        CallStats stats;
        stats.resultJson = prefix;
        {
            ResultPacket packet = newPacket();
            for (const Row &row : values)
                append(packet, row);
            QCOMPARE(packet.rowCount(), rows);
            packet.writeJsonResult(stats);
        }
        QVERIFY(stats.resultIsJson);
        const std::string expected = expectedReply(prefix, values);
        QCOMPARE(stats.resultJson.size(), expected.size());
        QVERIFY(stats.resultJson == expected);
    }

    // A value the packet cannot hold fails the call, whichever batch it is in, and names its row.
    void aRefusedValueFailsTheCall_data()
    {
        QTest::addColumn<int>("badRow");
        QTest::addRow("small answer") << 100;
        QTest::addRow("first batch of a large answer") << 10;
        QTest::addRow("late batch") << 25000;
        QTest::addRow("last row") << 29999;
    }
    void aRefusedValueFailsTheCall()
    {
        QFETCH(int, badRow);
        const int rows = badRow == 100 ? 200 : 30000;
        CallStats stats;
        QString message;
        try {
            ResultPacket packet = newPacket();
            for (int i = 0; i < rows; ++i) {
                Row row = rowNumber(i);
                if (i == badRow)
                    row[1] = std::string("bad \x01 byte");
                append(packet, row);
            }
            packet.writeJsonResult(stats);
        } catch (const PacketError &e) {
            message = e.message();
        }
        QVERIFY2(message.contains(QString::number(badRow + 1)), qPrintable(message));
    }

    // Past the largest packet allowed the call fails at once, also while batches are being written.
    void anAnswerTooLargeStopsTheRows()
    {
        int appended = 0;
        int code = 0;
        try {
            ResultPacket packet = newPacket(1 << 20);
            for (; appended < 1000000; ++appended)
                append(packet, rowNumber(appended));
        } catch (const RpcError &e) {
            code = e.code();
        }
        QCOMPARE(code, static_cast<int>(kAnswerTooLarge));
        QVERIFY2(appended > 8192 && appended < 30000, qPrintable(QString::number(appended)));
    }
};

QTEST_GUILESS_MAIN(tst_ResultPacket)
#include "tst_resultpacket.moc"
