// Usage analytics against the test server, which records every request it
// gets: silent while switched off; when a deployment switches it on, the
// sessions, counts and durations arrive as Countly requests.
#include "TaskServiceFixture.h"

#include "AnalyticsManager.h"
#include "CountlyInterface.h"
#include "Settings.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>

using namespace nettest;

// The server fixture and the data directory serve the whole run, while init and cleanup renew the
// settings for each test. A test makes its own manager as a local variable, so the manager is gone
// before cleanup destroys the settings it points to. The server is shared, so requests are told
// apart by application key, which is the name of the running test function.
class TestAnalytics : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void silentWhenSwitchedOff();
    void sessionBeginsWithTheStoredIdentifier();
    void repeatedEventsTravelAsOneCount();
    void trackedEventCarriesItsDuration();
    void stopWithoutStartSendsNothing();
    void shutdownDropsQueuedEvents();

private:
    // The query items of every analytics request of this test's application
    // key that the server saw, in order (a manager's end of session may
    // arrive after its test); waitForRequests gives them once there are at
    // least `count`.
    static QString applicationKey() { return QString::fromLatin1(QTest::currentTestFunction()); }
    QList<QUrlQuery> analyticsRequests();
    QList<QUrlQuery> waitForRequests(int count);
    // The events of the one request that carries them.
    QJsonArray eventsOf(const QList<QUrlQuery> &requests);
    // A manager that is switched on and sends to the test server under the current test's key.
    std::unique_ptr<AnalyticsManager> enabledManager();

    QTemporaryDir m_dir;
    TaskServiceFixture m_fixture;
    std::unique_ptr<ZemvoSettings> m_store;
    std::unique_ptr<Settings> m_settings;
};

void TestAnalytics::initTestCase()
{
    QVERIFY(m_dir.isValid());
    setupDataDirectories(m_dir.path() + "/data");
    QString why;
    QVERIFY2(m_fixture.start(&why), qPrintable(why));
}

// A manager's end of session leaves as the manager goes, at the end of its
// test: the last one is let through before the service stops, so no request
// is still in flight then.
void TestAnalytics::cleanupTestCase()
{
    // No request count equals -1, so the first poll can't count as settled; it takes two equal
    // readings in a row. If requests keep coming, the wait gives up after 5000 ms and the service
    // is stopped anyway.
    int seen = -1;
    QTest::qWaitFor(
        [&]() {
            const int now = m_fixture.server->requests().size();
            const bool settled = now == seen;
            seen = now;
            return settled;
        },
        5000);
    // Leaves a little more time for a request that was sent but not yet recorded when the count
    // settled.
    QTest::qWait(100);
    m_fixture.stop();
}

void TestAnalytics::init()
{
    // Removed before the settings are built, so preferences written by one test don't reach the
    // next.
    QFile::remove(getDataFilePath(QStringLiteral("preferences")));
    m_store = std::make_unique<ZemvoSettings>(m_dir.path() + "/data");
    m_settings = std::make_unique<Settings>(m_store.get());
    QVERIFY(m_fixture.server->reset());
}

void TestAnalytics::cleanup()
{
    // Settings holds a raw pointer to the store, so it goes first.
    m_settings.reset();
    m_store.reset();
}

QList<QUrlQuery> TestAnalytics::analyticsRequests()
{
    QList<QUrlQuery> found;
    for (const QJsonValue &entry : m_fixture.server->requests()) {
        const QString target = entry.toObject().value("target").toString();
        // Cuts off the three characters "/i?", so "/i?app_key=x&count=1" parses as
        // "app_key=x&count=1". Other targets are parsed as well, but the prefix check below
        // discards them.
        const QUrlQuery query(target.mid(3));
        if (target.startsWith(QStringLiteral("/i?")) && query.queryItemValue("app_key") == applicationKey())
            found.append(query);
    }
    return found;
}

QList<QUrlQuery> TestAnalytics::waitForRequests(int count)
{
    // A timeout gives a warning and no failure, so callers compare the size themselves. The list
    // can also be longer than count, which is why they test for an exact size.
    if (!QTest::qWaitFor([&]() { return analyticsRequests().size() >= count; }, 10000))
        qWarning() << "the server saw fewer analytics requests than" << count;
    return analyticsRequests();
}

QJsonArray TestAnalytics::eventsOf(const QList<QUrlQuery> &requests)
{
    // Takes the first request that has an "events" item and ignores later ones. The value is JSON
    // in percent-encoding, so it must be fully decoded before it is parsed.
    for (const QUrlQuery &query : requests)
        if (query.hasQueryItem("events"))
            return QJsonDocument::fromJson(query.queryItemValue("events", QUrl::FullyDecoded).toUtf8()).array();
    // An empty array means that no request carried events, which shutdownDropsQueuedEvents relies
    // on.
    return {};
}

std::unique_ptr<AnalyticsManager> TestAnalytics::enabledManager()
{
    AnalyticsManager::Configuration configuration;
    configuration.enabled = true;
    // An analytics host of its own: the server's credential stays off it.
    configuration.serverAddress = QStringLiteral("https://localhost:%1").arg(m_fixture.server->port());
    configuration.applicationKey = applicationKey();
    configuration.applicationName = QStringLiteral("Zemvo Desktop");
    return std::make_unique<AnalyticsManager>(m_settings.get(), configuration);
}

// As shipped: no operation sends anything, no event is kept, nothing is
// announced, and no identifier is made for the installation.
void TestAnalytics::silentWhenSwitchedOff()
{
    // Made without a configuration, unlike enabledManager, so this runs with the defaults.
    auto manager = std::make_unique<AnalyticsManager>(m_settings.get());
    QSignalSpy added(manager.get(), &AnalyticsManager::eventAdded);
    manager->resume();
    manager->addEvent(QStringLiteral("Message Sent"));
    manager->startTrackedEvent(QStringLiteral("Start Call"), QStringLiteral("call-1"));
    manager->stopTrackedEvent(QStringLiteral("Start Call"), QStringLiteral("call-1"));
    // An explicit flush must stay silent too, not just the timer.
    manager->client()->sendEvent();
    manager->pause();
    manager->shutdown();
    // Destroyed before the wait, so a request sent on destruction would be noticed as well.
    manager.reset();
    // The absence of a request can't be waited for, so the test allows a fixed time for a stray
    // one to arrive.
    QTest::qWait(300);
    QCOMPARE(added.count(), 0);
    QVERIFY(analyticsRequests().isEmpty());
    QVERIFY(m_settings->analyticsUniqueID().isEmpty());
}

void TestAnalytics::sessionBeginsWithTheStoredIdentifier()
{
    auto manager = enabledManager();
    manager->resume();
    const QString created = manager->client()->deviceId();
    QCOMPARE(created.size(), 36);
    QCOMPARE(m_settings->analyticsUniqueID(), created);
    QCOMPARE(manager->client()->sendTimer().interval(), CountlyInterface::sendIntervalMs);
    QVERIFY(manager->client()->sendTimer().isActive());
    manager->pause();
    // Pausing clears the client's identifier but not the stored one: the second resume must take
    // up the same identifier, as the loop below checks for all requests.
    QVERIFY(manager->client()->deviceId().isEmpty());
    manager->resume();

    // Requests may reach the server in any order.
    const QList<QUrlQuery> requests = waitForRequests(3);
    // Resume, pause and resume give a begin, an end and a begin. The end of the second session
    // isn't among them, because the manager is still alive here.
    QCOMPARE(requests.size(), 3);
    int begins = 0;
    for (const QUrlQuery &request : requests) {
        QCOMPARE(request.queryItemValue("device_id"), created);
        // What isn't a begin has to be an end of session; no third kind of request is accepted.
        if (!request.hasQueryItem("begin_session")) {
            QCOMPARE(request.queryItemValue("end_session"), QStringLiteral("1"));
            continue;
        }
        ++begins;
        QCOMPARE(request.queryItemValue("sdk_version"), QStringLiteral("16.02"));
        QCOMPARE(request.queryItemValue("begin_session"), QStringLiteral("1"));
        const QJsonObject metrics =
            QJsonDocument::fromJson(request.queryItemValue("metrics", QUrl::FullyDecoded).toUtf8()).object();
        QCOMPARE(metrics.value("_device").toString(), QStringLiteral("Desktop"));
        QVERIFY(!metrics.value("_app_version").toString().isEmpty());
    }
    QCOMPARE(begins, 2);
}

void TestAnalytics::repeatedEventsTravelAsOneCount()
{
    auto manager = enabledManager();
    QSignalSpy added(manager.get(), &AnalyticsManager::eventAdded);
    manager->resume();
    for (int i = 0; i < 3; ++i)
        manager->addEvent(QStringLiteral("Message Sent"));
    manager->addEvent(QStringLiteral("GDPR Agree & Continue"));
    // The signal fires for every addEvent call, 3 + 1 = 4, although the queue merges equal events
    // into two entries.
    QCOMPARE(added.count(), 4);
    manager->client()->sendEvent();

    const QList<QUrlQuery> requests = waitForRequests(2);
    // One request begins the session and one carries both events.
    QCOMPARE(requests.size(), 2);
    const QJsonArray events = eventsOf(requests);
    // The events keep the order in which they were first added, so the merged entry with count 3
    // comes first.
    QCOMPARE(events.size(), 2);
    QCOMPARE(events.at(0).toObject().value("key").toString(), QStringLiteral("Message Sent"));
    QCOMPARE(events.at(0).toObject().value("count").toInt(), 3);
    // An event that was added rather than tracked has no duration item at all, not a zero.
    QVERIFY(!events.at(0).toObject().contains("dur"));
    QCOMPARE(events.at(1).toObject().value("key").toString(), QStringLiteral("GDPR Agree & Continue"));
    QCOMPARE(events.at(0).toObject().value("segmentation").toObject().value("app_name").toString(),
             QStringLiteral("Zemvo Desktop"));
}

// A running tracked event stays queued; its stop 42 seconds later sends one
// event with that duration.
void TestAnalytics::trackedEventCarriesItsDuration()
{
    auto manager = enabledManager();
    manager->resume();
    CountlyInterface *client = manager->client();
    const QDateTime start = QDateTime::currentDateTime();
    // Goes to the client directly, so that the test can choose the times and needn't wait 42
    // seconds. An invalid QDateTime stands for the time not yet known: here the stop, in the
    // second call the start.
    client->updateDetailedEvent({QStringLiteral("Video Chat"), QStringLiteral("video_7"), start, QDateTime(), 1});
    client->sendEvent();
    QCOMPARE(client->queuedEvents(), 1);
    // The same name and identifier tie this stop to the queued start; the difference between start
    // and start + 42 s becomes "dur".
    client->updateDetailedEvent({QStringLiteral("Video Chat"), QStringLiteral("video_7"), QDateTime(), start.addSecs(42), 1});
    client->sendEvent();
    QCOMPARE(client->queuedEvents(), 0);

    const QList<QUrlQuery> requests = waitForRequests(2);
    QCOMPARE(requests.size(), 2);
    const QJsonArray events = eventsOf(requests);
    // The two updates have merged into a single event, and the first sendEvent has sent nothing of
    // it.
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.at(0).toObject().value("key").toString(), QStringLiteral("Video Chat"));
    QCOMPARE(events.at(0).toObject().value("dur").toInt(), 42);
}

void TestAnalytics::stopWithoutStartSendsNothing()
{
    auto manager = enabledManager();
    manager->resume();
    manager->stopTrackedEvent(QStringLiteral("Screen Share"), QStringLiteral("screen_share_3"));
    // A stop whose identifier was never started must not create a queue entry.
    QCOMPARE(manager->client()->queuedEvents(), 0);
    manager->client()->sendEvent();
    QTest::qWait(300);
    // The one request is the begin of the session from resume.
    QCOMPARE(analyticsRequests().size(), 1);
}

void TestAnalytics::shutdownDropsQueuedEvents()
{
    auto manager = enabledManager();
    manager->resume();
    manager->addEvent(QStringLiteral("Voice Memo"));
    manager->shutdown();
    // With the timer stopped, nothing is sent later by itself; the explicit sendEvent below shows
    // that the queue is empty too.
    QVERIFY(!manager->client()->sendTimer().isActive());
    manager->client()->sendEvent();
    QTest::qWait(300);
    // The begin and the end of the session, in either order, which is why both positions are
    // tested for the end.
    const QList<QUrlQuery> requests = waitForRequests(2);
    QCOMPARE(requests.size(), 2);
    QVERIFY(requests.at(0).hasQueryItem("end_session") || requests.at(1).hasQueryItem("end_session"));
    QVERIFY(eventsOf(requests).isEmpty());
}

QTEST_GUILESS_MAIN(TestAnalytics)
#include "tst_Analytics.moc"
