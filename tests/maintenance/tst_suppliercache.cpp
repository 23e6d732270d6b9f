// The supplier cache's key search: exact three-part comparison, order of first visit,
// whole emptying and the drop of a row whose fetch failed.
#include <QtTest>

#include "maintenance/SupplierCache.h"

// Checks TSupplierCache on its own, without a database or widgets: each test fills a fresh cache,
// so no row carries over. Add returns a row number, Find looks one up by its three key parts, and
// SetPacket and Packet store and read what belongs to that row.
class TestSupplierCache : public QObject {
    Q_OBJECT
private slots:
    void keysAreExactAndThreePart_data()
    {
        QTest::addColumn<QString>("pais");
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QString>("municipio");
        QTest::addColumn<int>("expectedRow");
        // Rows are numbered from 0 in the order the test adds them, and -1 stands for a key that
        // is not found.
        QTest::newRow("same key") << "1058" << "SP" << "0001" << 0;
        QTest::newRow("same code, other state") << "1058" << "RJ" << "0001" << 1;
        QTest::newRow("same state, other country") << "2000" << "SP" << "0001" << 2;
        QTest::newRow("lower-case state") << "1058" << "sp" << "0001" << -1;
        QTest::newRow("trailing blank") << "1058" << "SP" << "0001 " << -1;
        QTest::newRow("leading blank in country") << " 1058" << "SP" << "0001" << -1;
    }
    void keysAreExactAndThreePart()
    {
        QFETCH(QString, pais);
        QFETCH(QString, estado);
        QFETCH(QString, municipio);
        QFETCH(int, expectedRow);
        TSupplierCache cache;
        cache.Add("1058", "SP", "0001");
        cache.Add("1058", "RJ", "0001");
        cache.Add("2000", "SP", "0001");
        QCOMPARE(cache.Find(pais, estado, municipio), expectedRow);
    }

    void rowsKeepFirstVisitOrderAndEmptyWhole()
    {
        TSupplierCache cache;
        QVERIFY(cache.IsEmpty());
        const int a = cache.Add("1058", "SP", "0001");
        cache.SetPacket(a, QStringLiteral("packet A"));
        const int b = cache.Add("1058", "SP", "0002");
        cache.SetPacket(b, QStringLiteral("packet B"));
        QCOMPARE(a, 0);
        QCOMPARE(b, 1);
        // Reading the packet through Find ties the key to its row: packet A here would mean that
        // the two had slipped apart.
        QCOMPARE(cache.Packet(cache.Find("1058", "SP", "0002")).toString(), QStringLiteral("packet B"));
        QCOMPARE(cache.CdMunicipio(0), QStringLiteral("0001"));
        cache.Clear();
        QVERIFY(cache.IsEmpty());
        QCOMPARE(cache.Find("1058", "SP", "0001"), -1);
    }

    void failedFetchRowIsDropped()
    {
        TSupplierCache cache;
        cache.SetPacket(cache.Add("1058", "SP", "0001"), QStringLiteral("packet A"));
        // The second row gets no packet, like a supplier whose fetch failed after the key was
        // added.
        cache.Add("1058", "SP", "0002");
        cache.RemoveLast();
        QCOMPARE(cache.RowCount(), 1);
        QCOMPARE(cache.Find("1058", "SP", "0002"), -1);
        // The earlier row must keep both its number and its packet after the drop.
        QCOMPARE(cache.Packet(0).toString(), QStringLiteral("packet A"));
    }
};

// A QCoreApplication is enough here, since nothing in these tests draws.
QTEST_GUILESS_MAIN(TestSupplierCache)
#include "tst_suppliercache.moc"
