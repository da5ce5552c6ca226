/*
 * Tests the server list and the switch between servers against settings files in a temporary
 * directory, with no network. Each test function builds its own ServerModel on a store that init()
 * has emptied, sets the list or the store, and checks the answers and signals. The switch test
 * also uses ZemvoAppContext's base URL, which is shared by the whole process, so it sets a known
 * address before it starts.
 */
#include "ServerModel.h"

#include "ZemvoAppContext.h"
#include "ZemvoSettings.h"

#include <QAbstractItemModelTester>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class tst_ServerModel : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void hasServer_data();
    void hasServer();
    void randomServerIsOneOfTheList();
    void proxyConfiguredFollowsTheStore();
    void restartMarkClearsOnlyWhenAsked();
    void onlyHttpsServersAreKept();
    void switchStopsMovesAndRestarts();

private:
    // Declared before the store so that it is destroyed after it: the settings file is closed
    // before its directory is removed.
    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_store;
};

// QtTest calls this before every test function and every data row. The file name stays the same,
// so clear() is what keeps values of one test out of the next.
void tst_ServerModel::init()
{
    m_store = std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("servers.ini")), QSettings::IniFormat);
    m_store->clear();
}

// The list mixes a URL with port and path and a bare host in mixed case, to show that only the
// host counts and that case does not. "suffix only" makes sure that "example.org" does not match
// as the tail of "a.example.org".
void tst_ServerModel::hasServer_data()
{
    QTest::addColumn<QStringList>("servers");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("found");
    const QStringList list{QStringLiteral("https://a.example.org:8443/api"), QStringLiteral("B.example.org")};
    QTest::newRow("url entry, bare host") << list << "a.example.org" << true;
    QTest::newRow("bare entry, url asked") << list << "https://b.example.org/" << true;
    QTest::newRow("case differs") << list << "A.EXAMPLE.ORG" << true;
    QTest::newRow("other host") << list << "c.example.org" << false;
    QTest::newRow("suffix only") << list << "example.org" << false;
    QTest::newRow("empty host") << list << "" << false;
    QTest::newRow("empty list") << QStringList() << "a.example.org" << false;
}

void tst_ServerModel::hasServer()
{
    QFETCH(QStringList, servers);
    QFETCH(QString, host);
    QFETCH(bool, found);
    ServerModel model(m_store.get());
    // Attached before the list is set, so it checks the model's signals and row counts during the
    // change as well.
    QAbstractItemModelTester tester(&model);
    model.setServers(servers);
    QCOMPARE(model.rowCount(), servers.size());
    QCOMPARE(model.hasServer(host), found);
}

void tst_ServerModel::randomServerIsOneOfTheList()
{
    ServerModel model(m_store.get());
    // An empty list gives an empty string, even before an index source is set.
    QCOMPARE(model.getRandomServer(), QString());
    model.setServers({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    int asked = -1;
    // An index source out of range must not reach past the list.
    model.setRandomIndex([&asked](int count) {
        asked = count;
        return 7;
    });
    // Index 7 with three servers is limited to the last one, index 2. Wrapping round would give 7
    // % 3 = 1 and so "two", which this comparison would catch.
    QCOMPARE(model.getRandomServer(), QStringLiteral("three"));
    QCOMPARE(asked, 3);
    model.setRandomIndex([](int) { return 1; });
    QCOMPARE(model.getRandomServer(), QStringLiteral("two"));
}

// The answer is read from the store on each call, so it changes without the model being told. The
// change signal comes only when setIsZOAProxyConfigured() is called, hence the count of 1.
void tst_ServerModel::proxyConfiguredFollowsTheStore()
{
    ServerModel model(m_store.get());
    QSignalSpy changed(&model, &ServerModel::signalZOAProxyConfiguredChanged);
    QVERIFY(!model.isZOAProxyConfigured());
    ZemvoSettings::setProxyConfig(*m_store, 1, QStringLiteral("{\"k\":1}"));
    QVERIFY(model.isZOAProxyConfigured());
    QCOMPARE(model.property("isZOAProxyConfigured").toBool(), true);
    model.setIsZOAProxyConfigured();
    QCOMPARE(changed.count(), 1);
    ZemvoSettings::setProxyConfig(*m_store, 2, QString());
    QVERIFY(!model.isZOAProxyConfigured());
    // A model without a store answers false.
    QVERIFY(!ServerModel(nullptr).isZOAProxyConfigured());
}

// The two arguments act independently: the first clears the mark, the second asks for a health
// check. The first call leaves the mark and raises the count to 1; the second clears the mark and
// leaves the count at 1.
void tst_ServerModel::restartMarkClearsOnlyWhenAsked()
{
    ServerModel model(m_store.get());
    QSignalSpy healthCheck(&model, &ServerModel::signalHealthCheckRequested);
    model.setNeedZOAProxyRestart(true);
    model.clearZOAProxyRestart(false, true);
    QVERIFY(model.needZOAProxyRestart());
    QCOMPARE(healthCheck.count(), 1);
    model.clearZOAProxyRestart(true, false);
    QVERIFY(!model.needZOAProxyRestart());
    QCOMPARE(healthCheck.count(), 1);
}

// Pinning protects only https: a plain or hostless entry never becomes a
// server the client may switch to.
void tst_ServerModel::onlyHttpsServersAreKept()
{
    ServerModel model(m_store.get());
    model.setServers({"https://a.example.org:8443", "http://b.example.org", "c.example.org", "https://",
                      "ftp://d.example.org", " "});
    QCOMPARE(model.servers(), (QStringList{"https://a.example.org:8443", "c.example.org"}));
    QVERIFY(!model.hasServer("b.example.org"));
    QVERIFY(!model.changeServer("b.example.org", true));
}

// A switch logs the services out while the old address still holds, moves
// the runtime and the bootstrap store to the new server, and signs the
// services in again only when asked; the current server is no switch
// unless forced.
void tst_ServerModel::switchStopsMovesAndRestarts()
{
    QSettings bootstrap(m_dir.filePath(QStringLiteral("bootstrap.ini")), QSettings::IniFormat);
    ServerModel model(m_store.get(), &bootstrap);
    model.setServers({"https://a.example.org:8443/117/src", "c.example.org"});
    ZemvoAppContext::setBaseURL(QStringLiteral("https://old.example.org/117/src"));
    QStringList events;
    // Each event records the base URL at the moment of the signal, which is how the test proves
    // that the stop comes before the move and the restart after it.
    connect(&model, &ServerModel::signalStopServices, this,
            [&events](int reason) { events << QStringLiteral("stop %1 at %2").arg(reason).arg(ZemvoAppContext::baseURL()); });
    connect(&model, &ServerModel::signalRestartServices, this,
            [&events] { events << QStringLiteral("restart at ") + ZemvoAppContext::baseURL(); });

    // A host outside the list and an empty one are refused before any service is stopped, so no
    // event is recorded.
    QVERIFY(!model.changeServer("old.example.org", true));
    QVERIFY(!model.changeServer("", true));
    QVERIFY(events.isEmpty());

    QVERIFY(model.changeServer("C.example.org", true));
    // The bare entry gets https and the path /117/src at run time, while the bootstrap store keeps
    // the address without the path.
    QCOMPARE(events, (QStringList{"stop 1 at https://old.example.org/117/src", "restart at https://c.example.org/117/src"}));
    QCOMPARE(ZemvoSettings::getBaseURL(bootstrap), QStringLiteral("https://c.example.org"));
    QCOMPARE(ServerModel::getCurrentHost(), QStringLiteral("c.example.org"));
    events.clear();

    QVERIFY(!model.changeServer("c.example.org", true));
    QVERIFY(events.isEmpty());
    // Forcing the current server runs the whole sequence, so the stop and the restart carry the
    // same address.
    QVERIFY(model.forceServer("c.example.org"));
    QCOMPARE(events, (QStringList{"stop 1 at https://c.example.org/117/src", "restart at https://c.example.org/117/src"}));
    events.clear();

    // Without the restart only the stop is signalled, yet the address still moves. The port 8443
    // is kept in both places, the path only in the runtime's URL.
    QVERIFY(model.changeServer("a.example.org", false));
    QCOMPARE(events, QStringList{"stop 1 at https://c.example.org/117/src"});
    QCOMPARE(ZemvoAppContext::baseURL(), QStringLiteral("https://a.example.org:8443/117/src"));
    QCOMPARE(ZemvoSettings::getBaseURL(bootstrap), QStringLiteral("https://a.example.org:8443"));
}

QTEST_GUILESS_MAIN(tst_ServerModel)
#include "tst_ServerModel.moc"
