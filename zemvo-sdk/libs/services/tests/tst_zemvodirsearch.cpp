// The directory search against the test server over real TLS, signed in as
// a registered user: a search made stale by the next one is reported as an
// empty map, and the answer loses the user's own entry and repeated names;
// a stale answer that comes back after the newer one's keeps the newer
// results; the paged index and its failures.
#include "NetworkTestServer.h"
#include "RegisteredClients.h"
#include "TaskServiceFixture.h"

#include "DirSearchEntry.h"
#include "ZemvoDirSearchService.h"
#include "ZemvoDirectoryIndexContext.h"
#include "ZemvoUserEnvironment.h"
#include "ZemvoUserList.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QtTest>

#include <atomic>

using namespace nettest;
using ZemvoCore::DirSearchEntry;

namespace {

const QString kAlice = QStringLiteral("alice.dir@example.org");

// The network id given here equals that of Bob's account and differs from Carl's; the inNetwork
// checks depend on both.
class NetworkEnvironment : public ZemvoCore::ZemvoUserEnvironment
{
public:
    QString accountNetworkId() const override { return QStringLiteral("net-1"); }
};

QJsonObject accounts()
{
    QJsonObject all = defaultAccounts();
    QJsonArray list = all.value("accounts").toArray();
    list.append(QJsonObject{{"userId", "bob.dir@example.org"}, {"firstName", "Bob"}, {"lastName", "Dirk"},
                            {"networkId", "net-1"}});
    list.append(QJsonObject{{"userId", "carl.dir@example.org"}, {"networkId", "net-2"}});
    // value() returned a copy of the array, so the longer list has to be put back; the same goes
    // for the network object below.
    all.insert("accounts", list);
    QJsonObject network = all.value("network").toObject();
    // Bob is listed here a second time under another full name, to give the search a repeated name
    // to drop. Only the robot has in_network set.
    network.insert("directory", QJsonArray{
        QJsonObject{{"username", "bob.dir@example.org"}, {"uname", "ab"}, {"full_name", "Second Bob"}},
        QJsonObject{{"username", "robot.dir@example.org"}, {"uname", "cd"}, {"in_network", true}, {"is_bot", true}},
        QJsonObject{{"username", "nonet.dir@example.org"}, {"uname", "ef"}}});
    all.insert("network", network);
    return all;
}

using ResultMap = QMap<QString, ZemvoSearchResult *>;

const DirSearchEntry *entryIn(const ResultMap &map, const QString &name)
{
    // Null when the name is not in the map as well as when the result is of another type.
    return qobject_cast<const DirSearchEntry *>(map.value(name));
}

// The stale answers the search has handled, counted from its log line.
std::atomic<int> g_staleAnswers{0};
QtMessageHandler g_previousHandler = nullptr;

// Runs on whichever thread logs, hence the atomic counter. Each message is passed on, so the
// normal log output is kept.
void countStaleAnswers(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (text.contains(QLatin1String("Response back from cancelled query!")))
        ++g_staleAnswers;
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

}

// The tests share one server and one signed-in user, while each search test makes its own search
// service and collects the reported maps itself.
class tst_ZemvoDirSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void staleAnswerIsEmptyAndOwnEntryAndDuplicatesGo();
    void lateStaleAnswerKeepsTheNewerResults();
    void indexPages_data();
    void indexPages();

private:
    nettest::TaskServiceFixture m_net;
    std::unique_ptr<RegisteredClients> m_clients;
    NetworkEnvironment m_rows;
};

void tst_ZemvoDirSearch::initTestCase()
{
    // The clients are built on the fixture's server and service, so the fixture has to start
    // first. A failed check returns at once, and Qt Test then skips the test functions.
    QString why;
    QVERIFY2(m_net.start(&why, accounts(), false, false), qPrintable(why));
    m_clients = std::make_unique<RegisteredClients>(*m_net.server, *m_net.service);
    QVERIFY(m_clients->registerUser(kAlice, "alice"));
    QVERIFY(m_clients->signIn(kAlice, "alice"));
    ZemvoCore::ZemvoUserEnvironment::install(&m_rows);
}

void tst_ZemvoDirSearch::cleanupTestCase()
{
    // Undone in reverse order: the clients refer to the fixture's server and service, so they go
    // before it stops.
    ZemvoCore::ZemvoUserEnvironment::install(nullptr);
    m_clients.reset();
    m_net.stop();
}

void tst_ZemvoDirSearch::staleAnswerIsEmptyAndOwnEntryAndDuplicatesGo()
{
    ZemvoDirSearchService search(m_net.service.get());
    QCOMPARE(search.state(), int(ZemvoDirSearchService::Started));
    QList<ResultMap> seen;
    // Declared after the list it fills, so it is destroyed first and its connection ends before
    // the list is gone. The queued calls run only while the test waits in the event loop.
    QObject receiver;
    connect(&ZemvoUserList::instance(), &ZemvoNotifyList::searchItems, &receiver,
            [&seen](const ResultMap &map) { seen << map; }, Qt::QueuedConnection);
    // The first answer comes back after the second search has started, and
    // before the second answer. Scripts go to requests in arrival order, so
    // the second search starts once the server has the first.
    QVERIFY(m_net.server->reset());
    QVERIFY(m_net.server->script({{"path", "/directory/search"}, {"pass", true}, {"delayMs", 1500}}));
    // The second request arrives later and is also held 2000 ms longer, so its answer comes last.
    QVERIFY(m_net.server->script({{"path", "/directory/search"}, {"pass", true}, {"delayMs", 3500}}));
    QVERIFY(search.sendCommand(ZemvoDirSearchService::Search, QStringLiteral("dir")));
    QElapsedTimer arrival;
    arrival.start();
    while (m_net.server->requests().isEmpty() && arrival.elapsed() < 10000)
        QTest::qWait(5);
    // The signed-in user's own id contains this text too, yet it is absent from the names expected
    // below.
    QVERIFY(search.sendCommand(ZemvoDirSearchService::Search, QStringLiteral(".dir@")));
    QElapsedTimer timer;
    timer.start();
    while (seen.size() < 2 && timer.elapsed() < 15000)
        QTest::qWait(10);
    // Leaves time for an unwanted third report, which the size check would then catch.
    QTest::qWait(100);
    QCOMPARE(seen.size(), 2);
    QVERIFY(seen.at(0).isEmpty());
    const ResultMap &found = seen.at(1);
    // QMap gives its keys in sorted order, so the order within the answer does not matter here.
    QCOMPARE(found.keys(), (QStringList{"bob.dir@example.org", "carl.dir@example.org", "nonet.dir@example.org",
                                        "robot.dir@example.org"}));
    const DirSearchEntry *bob = entryIn(found, "bob.dir@example.org");
    QVERIFY(bob);
    QCOMPARE(bob->fullName, QStringLiteral("Bob Dirk")); // the first of the two
    QCOMPARE(bob->type, int(DirSearchEntry::ServerDirectory));
    QVERIFY(bob->inNetwork);
    QVERIFY(!entryIn(found, "carl.dir@example.org")->inNetwork); // another network
    QVERIFY(!entryIn(found, "nonet.dir@example.org")->inNetwork);
    QVERIFY(entryIn(found, "robot.dir@example.org")->inNetwork);
    QVERIFY(entryIn(found, "robot.dir@example.org")->isBot);
    // The maps hold plain pointers, and the test deletes the results it was handed.
    for (const ResultMap &map : qAsConst(seen))
        qDeleteAll(map);
}

void tst_ZemvoDirSearch::lateStaleAnswerKeepsTheNewerResults()
{
    // The stale answers are counted from the log, so the category's debug output must be on before
    // the search starts.
    QLoggingCategory::setFilterRules(QStringLiteral("zemvo.services.debug=true"));
    g_previousHandler = qInstallMessageHandler(countStaleAnswers);
    // Runs on a failed check too, since that returns from the function. Being declared before the
    // search service, it puts the handler back only after the service is destroyed.
    const auto restore = qScopeGuard([] { qInstallMessageHandler(g_previousHandler); });
    ZemvoDirSearchService search(m_net.service.get());
    QList<ResultMap> seen;
    QObject receiver;
    connect(&ZemvoUserList::instance(), &ZemvoNotifyList::searchItems, &receiver,
            [&seen](const ResultMap &map) { seen << map; }, Qt::QueuedConnection);
    // Typed on: the first search's answer comes back after the second's.
    QVERIFY(m_net.server->reset());
    // Only the first request is held back; the second has no script and so overtakes it.
    QVERIFY(m_net.server->script({{"path", "/directory/search"}, {"pass", true}, {"delayMs", 3000}}));
    // The counter is never reset, so the test looks for growth from this value and not for a fixed
    // number.
    const int staleBefore = g_staleAnswers;
    QVERIFY(search.sendCommand(ZemvoDirSearchService::Search, QStringLiteral("dir")));
    // The second search must not start until the server has the first request, or the delay could
    // go to the wrong one.
    QVERIFY(QTest::qWaitFor([this] { return !m_net.server->requests().isEmpty(); }, 15000));
    QVERIFY(search.sendCommand(ZemvoDirSearchService::Search, QStringLiteral(".dir@")));
    QVERIFY(QTest::qWaitFor([&seen] { return !seen.isEmpty(); }, 15000));
    QVERIFY(QTest::qWaitFor([staleBefore] { return g_staleAnswers > staleBefore; }, 15000));
    // A search started after the late answer was handled: what that answer
    // reported reaches the list before this one's results.
    QVERIFY(search.sendCommand(ZemvoDirSearchService::Search, QStringLiteral("bob.dir")));
    QVERIFY(QTest::qWaitFor([&seen] { return seen.size() >= 2; }, 15000));
    // An empty map reported for the late answer would sit at index 1, ahead of Bob's result, and
    // fail the key check below.
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(0).keys(), (QStringList{"bob.dir@example.org", "carl.dir@example.org", "nonet.dir@example.org",
                                             "robot.dir@example.org"}));
    QCOMPARE(seen.at(1).keys(), QStringList{"bob.dir@example.org"});
    for (const ResultMap &map : qAsConst(seen))
        qDeleteAll(map);
}

void tst_ZemvoDirSearch::indexPages_data()
{
    QTest::addColumn<QJsonObject>("script");
    QTest::addColumn<int>("apiStatus");
    QTest::addColumn<int>("matches");
    QTest::newRow("a page") << QJsonObject() << 0 << 2;
    // Both failing rows give no entries and differ only in status: 9 for a body that cannot be
    // opened, -2 for an empty one.
    QTest::newRow("answer that does not open") << QJsonObject{{"body", QString(80, 'x')}} << 9 << 0;
    QTest::newRow("empty answer") << QJsonObject{{"body", ""}} << -2 << 0;
}

void tst_ZemvoDirSearch::indexPages()
{
    QFETCH(QJsonObject, script);
    QFETCH(int, apiStatus);
    QFETCH(int, matches);
    // An empty script means the server gives its own answer. The path is added here, so the rows
    // hold only the body.
    if (!script.isEmpty()) {
        script.insert("path", "/directory/index");
        QVERIFY(m_net.server->script(script));
    }
    ZemvoDirectoryIndexContext context(1, 2, 7);
    // This must succeed for the failing rows as well: a bad answer shows in apiStatus, not in the
    // return value.
    QVERIFY(runOnce(*m_net.service, context));
    QCOMPARE(context.apiStatus, apiStatus);
    QCOMPARE(context.query.entries().size(), matches);
    // The failing rows have no entries, so at(1) would be out of range for them.
    if (apiStatus == 0) {
        // The total goes beyond the page: at least 6 results overall, with 2 in this answer.
        // Indexes start at 0, so the second entry has index 1.
        QVERIFY(context.query.totalResults >= 6);
        QCOMPARE(context.query.matchCount, 2);
        QCOMPARE(context.query.entries().at(1)->index, 1);
    }
}

QTEST_GUILESS_MAIN(tst_ZemvoDirSearch)
#include "tst_zemvodirsearch.moc"
