// The answers a direct post reads, fed whole and in every two-piece split:
// sized, chunked (with extensions and a trailer), interim answers skipped,
// delimited by the close, and the malformed ones refused.
#include "ZemvoHttpAnswerParser.h"

#include <QtTest>

class TestZemvoHttpAnswerParser : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void closeDelimitedAndTruncated();
};

void TestZemvoHttpAnswerParser::answers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("keepAlive");
    const int complete = ZemvoHttpAnswerParser::Complete;
    const int malformed = ZemvoHttpAnswerParser::Malformed;
    QTest::newRow("sized") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n-2") << complete << 200
                           << QByteArray("-2") << true;
    QTest::newRow("chunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                           "3;ext=1\r\nabc\r\nA\r\n0123456789\r\n0\r\nX-Trailer: t\r\n\r\n")
                             << complete << 200 << QByteArray("abc0123456789") << true;
    QTest::newRow("interim answer first")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\ncontent-length: 1\r\n\r\nx") << complete
        << 201 << QByteArray("x") << true;
    QTest::newRow("close asked") << QByteArray("HTTP/1.1 503 Busy\r\nConnection: close\r\nContent-Length: 0\r\n\r\n")
                                 << complete << 503 << QByteArray() << false;
    QTest::newRow("1.0 without keep-alive") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx") << complete
                                            << 200 << QByteArray("x") << false;
    QTest::newRow("1.0 with keep-alive")
        << QByteArray("HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 1\r\n\r\nx") << complete << 200
        << QByteArray("x") << true;
    QTest::newRow("no content") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << complete << 204 << QByteArray()
                                << true;
    QTest::newRow("bytes after the answer") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nxy")
                                            << malformed << 200 << QByteArray("x") << true;
    QTest::newRow("not http") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << malformed << 0 << QByteArray() << false;
    QTest::newRow("status not a number") << QByteArray("HTTP/1.1 2x0 OK\r\n\r\n") << malformed << 0 << QByteArray()
                                         << false;
    QTest::newRow("negative length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n") << malformed << 0
                                     << QByteArray() << false;
    QTest::newRow("folded field") << QByteArray("HTTP/1.1 200 OK\r\nA: b\r\n c\r\nContent-Length: 0\r\n\r\n")
                                  << malformed << 0 << QByteArray() << false;
    QTest::newRow("bad chunk size") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n")
                                    << malformed << 200 << QByteArray() << true;
    QTest::newRow("chunk without its end")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab\r\n0\r\n\r\n") << malformed << 200
        << QByteArray("a") << true;
    QTest::newRow("unknown coding") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n") << malformed
                                    << 0 << QByteArray() << false;
    QTest::newRow("length beyond the limit") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 999999999999\r\n\r\n")
                                             << malformed << 0 << QByteArray() << false;
}

void TestZemvoHttpAnswerParser::answers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, state);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, keepAlive);
    // Whole, then split in two at every place: the result never depends on
    // how the bytes arrive.
    for (int split = 0; split <= bytes.size(); ++split) {
        ZemvoHttpAnswerParser parser;
        parser.feed(bytes.left(split));
        QCOMPARE(int(parser.feed(bytes.mid(split))), state);
        if (state == ZemvoHttpAnswerParser::Complete) {
            QCOMPARE(parser.status(), status);
            QCOMPARE(parser.body(), body);
            QCOMPARE(parser.keepAlive(), keepAlive);
        }
    }
}

void TestZemvoHttpAnswerParser::closeDelimitedAndTruncated()
{
    ZemvoHttpAnswerParser untilClose;
    QCOMPARE(untilClose.feed("HTTP/1.1 200 OK\r\n\r\nsome"), ZemvoHttpAnswerParser::Incomplete);
    QCOMPARE(untilClose.feed(" more"), ZemvoHttpAnswerParser::Incomplete);
    QCOMPARE(untilClose.closed(), ZemvoHttpAnswerParser::Complete);
    QCOMPARE(untilClose.body(), QByteArray("some more"));
    QVERIFY(!untilClose.keepAlive());

    // An answer cut short by the close is no answer.
    ZemvoHttpAnswerParser sized;
    QVERIFY(!sized.started());
    QCOMPARE(sized.feed("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nabc"), ZemvoHttpAnswerParser::Incomplete);
    QVERIFY(sized.started());
    QCOMPARE(sized.closed(), ZemvoHttpAnswerParser::Malformed);
    ZemvoHttpAnswerParser chunked;
    chunked.feed("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n");
    QCOMPARE(chunked.closed(), ZemvoHttpAnswerParser::Malformed);
}

QTEST_GUILESS_MAIN(TestZemvoHttpAnswerParser)
#include "tst_ZemvoHttpAnswerParser.moc"
