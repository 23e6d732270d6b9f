// The key-list reading of client and server (host/keys): one table, each list read strictly (what
// the server accepts) and leniently (what the lookup dialog shows chosen).
#include <QtTest>

#include "host/keys/KeyList.h"

// The rows are data for one test function, which reads each list in both ways; a new rule is
// usually just a new row.
class tst_KeyList : public QObject
{
    Q_OBJECT

private slots:
    void reading_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("maxKeyLength");
        QTest::addColumn<QStringList>("strict");  // the keys; unused when refused
        // Positions count from zero in the list's text, quotes and commas included.
        QTest::addColumn<int>("refusedAt");       // -1: accepted strictly
        QTest::addColumn<QStringList>("lenient");
        const QStringList none;
        // A maximum of 0 sets no limit, as the accepted rows with it show.
        QTest::newRow("empty") << "" << 0 << none << -1 << none;
        QTest::newRow("one") << "'1058SP'" << 0 << QStringList{"1058SP"} << -1 << QStringList{"1058SP"};
        QTest::newRow("two") << "'a','b'" << 0 << QStringList{"a", "b"} << -1 << QStringList{"a", "b"};
        QTest::newRow("repeated once") << "'a','b','a'" << 0 << QStringList{"a", "b"} << -1 << QStringList{"a", "b"};
        QTest::newRow("sql characters are key text") << "'%','_','1 OR 1=1'" << 0
                                                     << QStringList{"%", "_", "1 OR 1=1"} << -1
                                                     << QStringList{"%", "_", "1 OR 1=1"};
        // Eight characters, but ten bytes in UTF-8: passing a limit of 9 shows that the limit does
        // not count UTF-8 bytes.
        QTest::newRow("multi-byte within length") << "'São João'" << 9 << QStringList{"São João"} << -1
                                                  << QStringList{"São João"};
        // Refused at the start of the key that is too long: the opening quote of 'abcd' is at 6
        // and its text begins at 7. The lenient reading drops that key and keeps the other.
        QTest::newRow("longer than allowed") << "'abc','abcd'" << 3 << none << 7 << QStringList{"abc"};
        QTest::newRow("blank after comma") << "'a', 'b'" << 0 << none << 4 << QStringList{"a", "b"};
        QTest::newRow("blank around") << " 'a' " << 0 << none << 0 << QStringList{"a"};
        QTest::newRow("unquoted") << "1058SP" << 0 << none << 0 << none;
        QTest::newRow("unquoted piece skipped") << "'a',b,'c'" << 0 << none << 4 << QStringList{"a", "c"};
        // Position 4 is the end of the text, where another key was due after the comma.
        QTest::newRow("trailing comma") << "'a'," << 0 << none << 4 << QStringList{"a"};
        QTest::newRow("double comma") << "'a',,'b'" << 0 << none << 4 << QStringList{"a", "b"};
        QTest::newRow("unterminated") << "'a','b" << 0 << none << 6 << QStringList{"a"};
        QTest::newRow("empty key") << "''" << 0 << none << 1 << none;
        // The strict reading ends the key at the second quote and refuses the 5 that follows, at
        // 4. The lenient one takes that quote as part of the key.
        QTest::newRow("quote inside") << "'10'58'" << 0 << none << 4 << QStringList{"10'58"};
        QTest::newRow("comma inside a key") << "'A,B','OK'" << 0 << none << 2 << QStringList{"OK"};
        QTest::newRow("control character") << "'a\nb'" << 0 << none << 2 << QStringList{"a\nb"};
        QTest::newRow("injection") << "'1') OR 1=1 --" << 0 << none << 3 << none;
    }
    void reading()
    {
        QFETCH(QString, list);
        QFETCH(int, maxKeyLength);
        QFETCH(QStringList, strict);
        QFETCH(int, refusedAt);
        QFETCH(QStringList, lenient);
        if (refusedAt < 0) {
            // The second member selects the reading: false is strict, true is lenient.
            QCOMPARE(ParseKeyList(list, KeyListReading{maxKeyLength, false}), strict);
            // What is accepted is what BuildKeyList writes for those keys, up to repeats.
            QCOMPARE(ParseKeyList(BuildKeyList(strict)), strict);
        } else {
            try {
                ParseKeyList(list, KeyListReading{maxKeyLength, false});
                // QFAIL returns from the function, so a list wrongly accepted never reaches the
                // lenient check.
                QFAIL("accepted");
            } catch (const EKeyListError &e) {
                QCOMPARE(int(e.position()), refusedAt);
            }
        }
        // Runs for refused lists too: the lenient reading must return what it can and not throw.
        QCOMPARE(ParseKeyList(list, KeyListReading{maxKeyLength, true}), lenient);
    }

    void building()
    {
        QCOMPARE(BuildKeyList({}), QString());
        // The second 1058SP is dropped and the first keeps its place.
        QCOMPARE(BuildKeyList({"1058SP", "1058RJ", "1058SP"}), QString("'1058SP','1058RJ'"));
        QVERIFY(IsListableKey("São Paulo 1%"));
        // Comma and quote are the list's own punctuation, so a key holding either cannot be
        // listed; blanks, accents and % can.
        QVERIFY(!IsListableKey("A,B"));
        QVERIFY(!IsListableKey("C'D"));
    }
};

// No application object is needed, since only strings are handled.
QTEST_APPLESS_MAIN(tst_KeyList)
#include "tst_keylist.moc"
