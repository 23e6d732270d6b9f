// The placeholders found in a text must be the ones Qt SQL binds, or a misspelt name slips through.
#include <QTest>

#include "host/query/SqlPlaceholders.h"

// Checks sqlPlaceholders on texts alone, with no database or application object. Each row gives a
// text, whether PostgreSQL rules apply, and the names expected in order of first appearance,
// without the colon.
class TestSqlPlaceholders : public QObject {
    Q_OBJECT
private slots:
    void found_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("module condition")
            << "WHERE (INSTR(:P_SGESTADO, CDPAIS||SGESTADO) > 0) OR (:P_TSGESTADO = 'T')" << false
            << QStringList{"P_SGESTADO", "P_TSGESTADO"};
        // Repeats are dropped by name: the second :A adds nothing.
        QTest::newRow("repeated once listed, spelling kept") << ":A || :b || :A" << false << QStringList{"A", "b"};
        QTest::newRow("digits and underscore") << "x = :_1a AND y=:P2" << false << QStringList{"_1a", "P2"};
        QTest::newRow("at start and end") << ":X=:Y" << false << QStringList{"X", "Y"};
        // The double colon is PostgreSQL's cast, so "text" is not a name.
        QTest::newRow("postgres cast") << "CAST(:P AS TEXT) || x::text" << true << QStringList{"P"};
        QTest::newRow("inside string literal") << "NOME = ':P_X' AND C = :P_Y" << false << QStringList{"P_Y"};
        QTest::newRow("doubled quote inside literal") << "'it''s :A' || :B" << false << QStringList{"B"};
        QTest::newRow("quoted identifier") << "\"A:B\" = :C" << false << QStringList{"C"};
        // A doubled closing bracket stays inside the quoted name, so :Y and :Z are both skipped
        // and only :W counts.
        QTest::newRow("brackets quote") << "[X:Y]] :Z] = :W" << false << QStringList{"W"};
        QTest::newRow("brackets are text on postgres") << "a[:I] = :W" << true << QStringList{"I", "W"};
        // A colon before a blank starts no name, but digits may begin one, so 10:30 yields "30".
        QTest::newRow("lone colon, time literal outside quotes") << "a : b, 10:30" << false << QStringList{"30"};
        // An unclosed quote runs to the end of the text and hides :B.
        QTest::newRow("unterminated literal") << ":A 'x :B" << false << QStringList{"A"};
        QTest::newRow("non-ASCII letter ends the name") << ":Pá" << false << QStringList{"P"};
    }
    void found() {
        QFETCH(QString, sql);
        QFETCH(bool, postgres);
        QFETCH(QStringList, names);
        QCOMPARE(sqlPlaceholders(sql, postgres), names);
    }
};

QTEST_APPLESS_MAIN(TestSqlPlaceholders)
#include "tst_sqlplaceholders.moc"
