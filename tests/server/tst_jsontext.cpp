// appendJsonString against nlohmann's dump(). Built twice (tests/server/CMakeLists.txt): with the
// 16-byte SSE2 scan where the target has it, and with the scalar loop every target uses otherwise.
#include "server/rpc/JsonText.h"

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

};

QTEST_APPLESS_MAIN(tst_JsonText)
#include "tst_jsontext.moc"
