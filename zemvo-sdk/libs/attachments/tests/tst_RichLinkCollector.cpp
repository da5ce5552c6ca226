// Link previews fetched from a local page server (tools/link-pages): Open
// Graph and plain pages with their pictures and icons; a page that never
// answers, a 50 MiB page, a redirect loop and a redirect to a file each
// end empty within their limits and hold back no later link of the batch;
// only http and https are fetched; the collector goes through the
// program's proxy (tinyproxy, answering its demand for credentials).
#include "AuthenticatingProxy.h"
#include "Link.pb.h"
#include "RichLinkParserBatch.h"
#include "ZemvoLinkMetadataCollector.h"
#include "ZemvoProxyCredentials.h"
#include "ZemvoTaskScheduling.h"

#include <QNetworkAccessManager>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

// Runs the page server as a child process and reads its standard output twice over: start() takes
// lines up to the one with the port, and requests() takes those after it as the log of requests.
class PageServer
{
public:
    bool start()
    {
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        m_process.setArguments({QStringLiteral(ZEMVO_LINK_PAGES)});
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return false;
        // The ten seconds apply to each silence, not to the whole start. Lines before the awaited
        // one are dropped, and the loop ends with false when the process stays quiet or exits.
        while (m_process.waitForReadyRead(10000)) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                if (line.startsWith(QLatin1String("listening on 127.0.0.1:"))) {
                    m_port = line.section(QLatin1Char(':'), -1).toInt();
                    return true;
                }
            }
        }
        return false;
    }
    ~PageServer()
    {
        // Closes the child's standard input first and gives it three seconds to end; kill() is for
        // a server that is still there after that.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }
    // Every request seen so far ("GET /path").
    QStringList requests()
    {
        // QProcess takes in new output while it waits, so without this pause of up to 100 ms the
        // lines of the latest requests could be missed.
        m_process.waitForReadyRead(100);
        while (m_process.canReadLine())
            m_seen << QString::fromUtf8(m_process.readLine()).trimmed();
        // The list grows over the whole run and is never reset. A test that wants its own requests
        // notes the size beforehand and takes the rest with mid().
        return m_seen;
    }

private:
    QProcess m_process;
    int m_port = 0;
    QStringList m_seen;
};

class tst_RichLinkCollector : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pagesAndTheirPictures();
    void badLinksEndEmptyAndHoldNothingBack_data();
    void badLinksEndEmptyAndHoldNothingBack();
    void collectorGoesThroughTheProxy();

private:
    QList<RichLinkResult> run(const QStringList &urls, const RichLinkLimits &limits = RichLinkLimits());
    PageServer m_pages;
};

void tst_RichLinkCollector::initTestCase()
{
    QVERIFY(m_pages.start());
}

// Fetches the links in a batch with a network manager of its own, so no connection or cache is
// carried from one call to the next. A batch that does not finish within a minute gives an empty
// list, which the callers notice by its size.
QList<RichLinkResult> tst_RichLinkCollector::run(const QStringList &urls, const RichLinkLimits &limits)
{
    QNetworkAccessManager nam;
    RichLinkParserBatch batch(urls, &nam, limits);
    QSignalSpy finished(&batch, &RichLinkParserBatch::finished);
    batch.start();
    // The batch may already finish inside start(); wait() looks for a further signal and would
    // then sit out the full minute.
    if (finished.isEmpty() && !finished.wait(60000))
        return {};
    return batch.results();
}

void tst_RichLinkCollector::pagesAndTheirPictures()
{
    const QList<RichLinkResult> got =
        run({m_pages.url("/page"), m_pages.url("/plain"), m_pages.url("/redirect")});
    QCOMPARE(got.size(), 3);
    const RichLinkResult &page = got.at(0);
    QVERIFY(!page.empty);
    // The title is compared with a bare ampersand, so entities in the page have to be decoded by
    // then.
    QCOMPARE(page.ogTitle, QStringLiteral("Quarterly Report & Outlook"));
    QCOMPARE(page.htmlTitle, QStringLiteral("Quarterly report - HTML title"));
    QCOMPARE(page.ogSiteName, QStringLiteral("Example Works"));
    QCOMPARE(page.description, QStringLiteral("Figures for the quarter, with the outlook."));
    QCOMPARE(page.imageUrl, m_pages.url("/picture.png"));
    // Decoding the bytes shows that a whole picture arrived; broken data would give a null image
    // of size 0 x 0.
    QCOMPARE(QImage::fromData(page.imageBytes).size(), QSize(240, 120));
    QCOMPARE(page.faviconUrl, m_pages.url("/icon.png"));
    QCOMPARE(QImage::fromData(page.faviconBytes).size(), QSize(16, 16));
    QCOMPARE(page.displayUrl, QStringLiteral("127.0.0.1/page"));

    const RichLinkResult &plain = got.at(1);
    QCOMPARE(plain.htmlTitle, QStringLiteral("Plain page"));
    QCOMPARE(plain.description, QStringLiteral("A page without Open Graph tags."));
    QVERIFY(plain.imageBytes.isEmpty());
    QVERIFY(plain.faviconBytes.isEmpty()); // /favicon.ico is not found there
    QCOMPARE(got.at(2).ogTitle, page.ogTitle); // followed to /page

    // The pictures travel as one LinkImageData, one item per link.
    QNetworkAccessManager nam;
    // A batch made here instead of through run(), because linkImageData() is asked of the batch
    // itself and run() returns just the results.
    RichLinkParserBatch batch({m_pages.url("/page")}, &nam, RichLinkLimits());
    QSignalSpy finished(&batch, &RichLinkParserBatch::finished);
    batch.start();
    QVERIFY(finished.wait(60000));
    LinkImageData data;
    const QByteArray bytes = batch.linkImageData();
    QVERIFY(data.ParseFromArray(bytes.constData(), bytes.size()));
    QCOMPARE(data.dataitem_size(), 1);
    QCOMPARE(QByteArray::fromStdString(data.dataitem(0).ogimage()), page.imageBytes);
}

void tst_RichLinkCollector::badLinksEndEmptyAndHoldNothingBack_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("requested");
    // The addresses can be built here because initTestCase() has run by now and the server's port
    // is known. The second column tells whether the page server should see a request for the link
    // at all.
    QTest::newRow("never answers") << m_pages.url("/never") << true;
    QTest::newRow("50 MiB page") << m_pages.url("/huge") << true;
    QTest::newRow("redirect loop") << m_pages.url("/loop") << true;
    QTest::newRow("redirect to a file") << m_pages.url("/elsewhere") << true;
    QTest::newRow("file address") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("ftp address") << QStringLiteral("ftp://127.0.0.1/page") << false;
}

void tst_RichLinkCollector::badLinksEndEmptyAndHoldNothingBack()
{
    QFETCH(QString, link);
    QFETCH(bool, requested);
    RichLinkLimits limits;
    // Two seconds keep the page that never answers from holding up the test, and stay far below
    // the minute run() waits.
    limits.timeoutMs = 2000;
    const int before = m_pages.requests().size();
    // The good link comes second on purpose: it has to be fetched in full although the one before
    // it fails.
    const QList<RichLinkResult> got = run({link, m_pages.url("/page")}, limits);
    QCOMPARE(got.size(), 2);
    QVERIFY(got.at(0).empty);
    QVERIFY(got.at(0).imageBytes.isEmpty());
    QCOMPARE(got.at(1).ogTitle, QStringLiteral("Quarterly Report & Outlook"));
    QVERIFY(!got.at(1).imageBytes.isEmpty());
    const QStringList seen = m_pages.requests().mid(before);
    // For a refused scheme the first request the server sees is already that of the good page; for
    // the other rows something else has to come before it.
    QCOMPARE(seen.first() != QLatin1String("GET /page"), requested);
    // The first request plus one for every redirect followed: with a limit of 5, say, the server
    // sees /loop 6 times.
    if (link.endsWith(QLatin1String("/loop")))
        QCOMPARE(seen.count(QStringLiteral("GET /loop")), limits.redirects + 1);
}

void tst_RichLinkCollector::collectorGoesThroughTheProxy()
{
    if (!AuthenticatingProxy::available())
        QSKIP("tinyproxy is not installed (scripts/install-deps installs it)");
    AuthenticatingProxy proxy;
    QString why;
    QVERIFY2(proxy.start(&why), qPrintable(why));
    ZemvoProxyCredentials::set(QStringLiteral("proxyuser"), QStringLiteral("proxypass"));
    // Set before the collector runs, together with the credentials the proxy will ask for.
    ZemvoTaskScheduling::setAccessManagerProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", proxy.port()));
    ZemvoLinkMetadataCollector collector(QStringLiteral("m1"), {m_pages.url("/page")});
    QSignalSpy done(&collector, &ZemvoLinkMetadataCollector::signalRequestCompleted);
    collector.executeJob();
    const bool finished = done.wait(60000);
    // Put back before the checks, as a failing QVERIFY leaves the function at once and the proxy
    // would stay set for whatever runs next.
    ZemvoTaskScheduling::setAccessManagerProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
    QVERIFY(finished);
    QCOMPARE(collector.result, 1);
    QCOMPARE(collector.apiStatus, 0);
    QVERIFY(collector.batch());
    // value(0) gives a default result for an empty list, so a missing result fails the comparison
    // instead of asserting.
    QCOMPARE(collector.batch()->results().value(0).ogSiteName, QStringLiteral("Example Works"));
    // At least one demand for credentials shows that the request did go through the proxy and not
    // straight to the page server.
    QVERIFY(ZemvoProxyCredentials::attempts() >= 1);
}

QTEST_GUILESS_MAIN(tst_RichLinkCollector)
#include "tst_RichLinkCollector.moc"
