// The request-head scanner: which heads the server reads itself and what it takes from them.
#include "server/http/RequestHead.h"

#include <QtTest>

using appserver::HeadScan;
using appserver::RequestHead;
using appserver::scanRequestHead;

// QFETCH and addColumn carry values in a QVariant, which needs this declaration for an enum of our
// own.
Q_DECLARE_METATYPE(HeadScan)

namespace {

// Only the request line: a row adds its own headers and, unless it tests an unfinished head, the
// blank line.
const QByteArray kPost = "POST /rpc/Cmp08100.rdmFornCmpExtra HTTP/1.1\r\n";

} // namespace

// Two tables and one single case run scanRequestHead() on text held in memory. The tables vary the
// outcome and the connection rules; the single case reads back the fields of one complete head.
class TestRequestHead : public QObject
{
    Q_OBJECT

private slots:
    // The Uncommon rows all end with the blank line, so their result comes from the form of the
    // head and not from missing bytes. The two Incomplete rows are the ones without it.
    void forms_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<HeadScan>("scan");
        const auto complete = HeadScan::Complete, uncommon = HeadScan::Uncommon, incomplete = HeadScan::Incomplete;
        QTest::newRow("post") << kPost + "Host: x\r\nContent-Length: 12\r\n\r\n" << complete;
        QTest::newRow("header names in any case, blanks around values")
            << kPost + "CONTENT-length:\t 12 \r\nauthorization:  Bearer t\r\n\r\n" << complete;
        QTest::newRow("health") << QByteArray("GET /health HTTP/1.0\r\n\r\n") << complete;
        // A single CRLF ends the header line but not the head: more headers could still follow.
        QTest::newRow("no blank line yet") << kPost + "Content-Length: 12\r\n" << incomplete;
        QTest::newRow("nothing yet") << QByteArray() << incomplete;
        QTest::newRow("chunked") << kPost + "Transfer-Encoding: chunked\r\n\r\n" << uncommon;
        QTest::newRow("compressed body") << kPost + "Content-Encoding: gzip\r\nContent-Length: 3\r\n\r\n" << uncommon;
        QTest::newRow("expect") << kPost + "Expect: 100-continue\r\nContent-Length: 3\r\n\r\n" << uncommon;
        QTest::newRow("range") << QByteArray("GET /health HTTP/1.1\r\nRange: bytes=0-1\r\n\r\n") << uncommon;
        QTest::newRow("two lengths") << kPost + "Content-Length: 3\r\nContent-Length: 4\r\n\r\n" << uncommon;
        // The two names differ in case, so finding the repeat depends on comparing header names
        // without case.
        QTest::newRow("two authorizations")
            << kPost + "Authorization: a\r\nauthorization: b\r\nContent-Length: 3\r\n\r\n" << uncommon;
        QTest::newRow("length not a number") << kPost + "Content-Length: 3x\r\n\r\n" << uncommon;
        QTest::newRow("negative length") << kPost + "Content-Length: -1\r\n\r\n" << uncommon;
        // Twenty nines exceed the largest 64-bit value, 18446744073709551615, so the digits are
        // valid but the number does not fit.
        QTest::newRow("huge length") << kPost + "Content-Length: 99999999999999999999\r\n\r\n" << uncommon;
        // This row and the next are a pair: a POST must state its length, and a GET must not
        // announce a body.
        QTest::newRow("post without length") << kPost + "Host: x\r\n\r\n" << uncommon;
        QTest::newRow("get with a body") << QByteArray("GET /health HTTP/1.1\r\nContent-Length: 2\r\n\r\n") << uncommon;
        QTest::newRow("folded header") << kPost + "Content-Length: 3\r\nX-A: a\r\n b\r\n\r\n" << uncommon;
        QTest::newRow("blank before colon") << kPost + "Content-Length : 3\r\n\r\n" << uncommon;
        QTest::newRow("control byte in a value") << kPost + "Content-Length: 3\r\nX-A: a\x01\r\n\r\n" << uncommon;
        QTest::newRow("bare LF") << QByteArray("POST /rpc/A HTTP/1.1\nContent-Length: 3\r\n\r\n") << uncommon;
        // %2F stands for a slash, so decoding it would turn one name into two path parts; the
        // scanner leaves such a target alone.
        QTest::newRow("escape in the name") << QByteArray("POST /rpc/A%2FB HTTP/1.1\r\nContent-Length: 1\r\n\r\n")
                                            << uncommon;
        QTest::newRow("query") << QByteArray("GET /health?x=1 HTTP/1.1\r\n\r\n") << uncommon;
        QTest::newRow("deeper path") << QByteArray("POST /rpc/A/B HTTP/1.1\r\nContent-Length: 1\r\n\r\n") << uncommon;
        QTest::newRow("no name") << QByteArray("POST /rpc/ HTTP/1.1\r\nContent-Length: 1\r\n\r\n") << uncommon;
        QTest::newRow("other method") << QByteArray("PUT /rpc/A HTTP/1.1\r\nContent-Length: 1\r\n\r\n") << uncommon;
        QTest::newRow("get of an rpc path") << QByteArray("GET /rpc/A HTTP/1.1\r\n\r\n") << uncommon;
        QTest::newRow("other version") << QByteArray("GET /health HTTP/2.0\r\n\r\n") << uncommon;
        QTest::newRow("two blanks in the request line") << QByteArray("GET  /health HTTP/1.1\r\n\r\n") << uncommon;
    }

    void forms()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(HeadScan, scan);
        RequestHead head;
        // Only the outcome is compared here; the fields of head are checked in the tests below.
        QCOMPARE(scanRequestHead(std::string_view(bytes.constData(), size_t(bytes.size())), head), scan);
    }

    void whatTheHeadGives()
    {
        // The value has two blanks before it and one after, and the body follows at once, to show
        // where trimming and the head itself end.
        const QByteArray bytes = kPost + "Authorization:  Bearer abc \r\nContent-Length: 42\r\n\r\n{\"json\":1}";
        RequestHead head;
        QCOMPARE(scanRequestHead(std::string_view(bytes.constData(), size_t(bytes.size())), head), HeadScan::Complete);
        QCOMPARE(head.target, RequestHead::Target::Rpc);
        QCOMPARE(QByteArray(head.serverName.data(), qsizetype(head.serverName.size())), QByteArray("Cmp08100.rdmFornCmpExtra"));
        QVERIFY(head.hasBody);
        // The length is the declared one: 42, although only the 10 bytes of {"json":1} follow. A
        // head is complete without its body having arrived.
        QCOMPARE(head.contentLength, 42ull);
        QVERIFY(head.authorization);
        QCOMPARE(QByteArray(head.authorization->data(), qsizetype(head.authorization->size())), QByteArray("Bearer abc"));
        // The first brace is the first body byte, so its index equals the head's size with the
        // blank line counted.
        QCOMPARE(head.size, size_t(bytes.indexOf("{")));
        QVERIFY(!head.closeAfter);
    }

    // Closing follows the HTTP library's reading: the values are compared as written.
    void connectionClosing_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QByteArray>("connection");
        QTest::addColumn<bool>("closeHeader");
        QTest::addColumn<bool>("closeAfter");
        // An HTTP/1.1 connection stays open unless told to close, an HTTP/1.0 one closes unless
        // told to stay. So plain 1.0 has closeAfter true while closeHeader is false: the two flags
        // are not the same thing.
        QTest::newRow("1.1") << QByteArray("HTTP/1.1") << QByteArray() << false << false;
        QTest::newRow("1.1 close") << QByteArray("HTTP/1.1") << QByteArray("close") << true << true;
        QTest::newRow("1.1 keep-alive") << QByteArray("HTTP/1.1") << QByteArray("keep-alive") << false << false;
        QTest::newRow("1.0") << QByteArray("HTTP/1.0") << QByteArray() << false << true;
        QTest::newRow("1.0 Keep-Alive") << QByteArray("HTTP/1.0") << QByteArray("Keep-Alive") << false << false;
        QTest::newRow("1.0 close") << QByteArray("HTTP/1.0") << QByteArray("close") << true << true;
    }

    void connectionClosing()
    {
        QFETCH(QByteArray, version);
        QFETCH(QByteArray, connection);
        QFETCH(bool, closeHeader);
        QFETCH(bool, closeAfter);
        QByteArray bytes = "GET /health " + version + "\r\nHost: x\r\n";
        // An empty column means that the header is left out, not that it is sent with an empty
        // value.
        if (!connection.isEmpty())
            bytes += "Connection: " + connection + "\r\n";
        bytes += "\r\n";
        RequestHead head;
        QCOMPARE(scanRequestHead(std::string_view(bytes.constData(), size_t(bytes.size())), head), HeadScan::Complete);
        QCOMPARE(head.connectionCloseHeader, closeHeader);
        QCOMPARE(head.closeAfter, closeAfter);
    }
};

QTEST_APPLESS_MAIN(TestRequestHead)
#include "tst_requesthead.moc"
