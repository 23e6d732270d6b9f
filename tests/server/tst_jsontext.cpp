// appendJsonString against nlohmann's dump(). Built twice (tests/server/CMakeLists.txt): with the
// 16-byte SSE2 scan where the target has it, and with the scalar loop every target uses otherwise.
#include "server/rpc/JsonText.h"
#include "host/packet/PacketCodec.h"

#include <QtTest>
#include <nlohmann/json.hpp>
#include <random>

using namespace appserver;
using nlohmann::json;

class tst_JsonText : public QObject
{
    Q_OBJECT

private slots:
    // Result texts are written as nlohmann's dump() writes them: every byte value, escapes at every
    // position around the 16-byte steps, multi-byte characters, random texts; invalid UTF-8 is left
    // to dump() (out unchanged).
    void jsonStringsAsDump()
    {
        std::vector<std::string> texts = {"", "a", "\"", "\\", std::string(1, '\0'), "\x1f\x7f", "ção é \xf0\x9f\x98\x80"};
        std::string every;
        for (int c = 0; c < 0x80; ++c)
            every += char(c);
        texts.push_back(every);
        for (size_t at = 0; at < 40; ++at)
            for (const char special : {'"', '\\', '\n', '\x01'}) {
                std::string t(40, 'x');
                t[at] = special;
                texts.push_back(t);
            }
        std::mt19937 random(8100);
        const std::string alphabet[] = {"a", "<", "\"", "\\", "\n", "\t", "\x02", "\x1f", "é", "€", "\xf0\x9f\x98\x80", "&quot;"};
        for (int i = 0; i < 3000; ++i) {
            std::string t;
            for (size_t n = random() % 80; n > 0; --n)
                t += alphabet[random() % std::size(alphabet)];
            texts.push_back(t);
        }
        for (const std::string &text : texts) {
            std::string out = "prefix";
            QVERIFY(appendJsonString(out, text));
            QCOMPARE(out, "prefix" + json(text).dump());
        }
        for (const std::string &bad : std::vector<std::string>{"\xc3", "a\xff", "\xed\xa0\x80", std::string(20, 'x') + "\xc0\xaf"}) {
            std::string out = "prefix";
            QVERIFY(!appendJsonString(out, bad));
            QCOMPARE(out, std::string("prefix"));
        }
    }

    // A packet written as a JSON string is the XML document as dump() writes it: markup quotes,
    // values with every escape, NULLs, a string.uni field, head parameters, and the same size of
    // the document is given back; a refused value is refused in both forms.
    void packetsWrittenAsJsonStrings()
    {
        struct Rows : PacketTextRowSource {
            std::vector<std::vector<std::string>> rows;
            std::vector<std::vector<bool>> nulls;
            std::vector<std::string_view> views;
            size_t rowCount() const override { return rows.size(); }
            const std::string_view *values(size_t r) override
            {
                views.clear();
                for (size_t c = 0; c < rows[r].size(); ++c)
                    views.push_back(nulls[r][c] ? std::string_view() : std::string_view(rows[r][c]));
                return views.data();
            }
        };
        DataPacket packet;
        packet.fields = {{"A", {}, PacketFieldType::String, 0},
                         {"B", {}, PacketFieldType::StringUni, 0},
                         {"C", {}, PacketFieldType::String, 0}};
        packet.paramAttributes = {{"NOTE", "a \"b\" \\ c"}};
        packet.lcid = 1046;
        std::mt19937 random(8101);
        const std::string alphabet[] = {"a", "<", ">", "&", "'", "\"", "\\", "\n", "\t", "\r", "é", "€", "\xf0\x9f\x98\x80", "&quot;", " "};
        Rows rows;
        for (int r = 0; r < 400; ++r) {
            std::vector<std::string> values(3);
            std::vector<bool> nulls(3);
            for (size_t c = 0; c < 3; ++c) {
                for (size_t n = random() % 12; n > 0; --n)
                    values[c] += alphabet[random() % std::size(alphabet)];
                nulls[c] = random() % 7 == 0;
            }
            rows.rows.push_back(values);
            rows.nulls.push_back(nulls);
        }
        for (size_t count : {size_t(0), size_t(1), rows.rows.size()}) {
            Rows some = rows;
            some.rows.resize(count);
            some.nulls.resize(count);
            std::string xml, jsonText = "prefix";
            const size_t xmlBytes = writePacket(packet, some, xml);
            const size_t jsonBytes = writePacket(packet, some, jsonText, PacketTextForm::JsonString);
            QCOMPARE(xmlBytes, xml.size());
            QCOMPARE(jsonBytes, xml.size());
            QCOMPARE(jsonText, "prefix" + json(xml).dump());
        }
        Rows bad;
        bad.rows = {{"ok", "ok", std::string("x\x01", 2)}};
        bad.nulls = {{false, false, false}};
        std::string xml, jsonText;
        QVERIFY_THROWS_EXCEPTION(PacketError, writePacket(packet, bad, xml));
        QVERIFY_THROWS_EXCEPTION(PacketError, writePacket(packet, bad, jsonText, PacketTextForm::JsonString));
    }
};

QTEST_APPLESS_MAIN(tst_JsonText)
#include "tst_jsontext.moc"
