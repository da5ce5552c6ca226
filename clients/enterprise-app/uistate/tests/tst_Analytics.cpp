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
    // The query items of every analytics request the server saw, in order.
    QList<QUrlQuery> analyticsRequests();
    QList<QUrlQuery> waitForRequests(int count);
    QJsonArray eventsOf(const QUrlQuery &query);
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

void TestAnalytics::cleanupTestCase() { m_fixture.stop(); }

void TestAnalytics::init()
{
    QFile::remove(getDataFilePath(QStringLiteral("preferences")));
    m_store = std::make_unique<ZemvoSettings>(m_dir.path() + "/data");
    m_settings = std::make_unique<Settings>(m_store.get());
    QVERIFY(m_fixture.server->reset());
}

void TestAnalytics::cleanup()
{
    m_settings.reset();
    m_store.reset();
}

QList<QUrlQuery> TestAnalytics::analyticsRequests()
{
    QList<QUrlQuery> found;
    for (const QJsonValue &entry : m_fixture.server->requests()) {
        const QString target = entry.toObject().value("target").toString();
        if (target.startsWith(QStringLiteral("/i?")))
            found.append(QUrlQuery(target.mid(3)));
    }
    return found;
}

QList<QUrlQuery> TestAnalytics::waitForRequests(int count)
{
    QTRY_VERIFY_WITH_TIMEOUT(analyticsRequests().size() >= count, 10000);
    return analyticsRequests();
}

QJsonArray TestAnalytics::eventsOf(const QUrlQuery &query)
{
    return QJsonDocument::fromJson(query.queryItemValue("events", QUrl::FullyDecoded).toUtf8()).array();
}

std::unique_ptr<AnalyticsManager> TestAnalytics::enabledManager()
{
    AnalyticsManager::Configuration configuration;
    configuration.enabled = true;
    configuration.serverAddress = m_fixture.server->baseUrl();
    configuration.applicationKey = QStringLiteral("app-key-1");
    configuration.applicationName = QStringLiteral("Zemvo Desktop");
    return std::make_unique<AnalyticsManager>(m_settings.get(), configuration);
}

// As shipped: no operation sends anything, no event is kept, nothing is
// announced, and no identifier is made for the installation.
void TestAnalytics::silentWhenSwitchedOff()
{
    auto manager = std::make_unique<AnalyticsManager>(m_settings.get());
    QSignalSpy added(manager.get(), &AnalyticsManager::eventAdded);
    manager->resume();
    manager->addEvent(QStringLiteral("Message Sent"));
    manager->startTrackedEvent(QStringLiteral("Start Call"), QStringLiteral("call-1"));
    manager->stopTrackedEvent(QStringLiteral("Start Call"), QStringLiteral("call-1"));
    manager->client()->sendEvent();
    manager->pause();
    manager->shutdown();
    manager.reset();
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
    QVERIFY(manager->client()->deviceId().isEmpty());
    manager->resume();

    const QList<QUrlQuery> requests = waitForRequests(3);
    const QUrlQuery begin = requests.at(0);
    QCOMPARE(begin.queryItemValue("app_key"), QStringLiteral("app-key-1"));
    QCOMPARE(begin.queryItemValue("device_id"), created);
    QCOMPARE(begin.queryItemValue("sdk_version"), QStringLiteral("16.02"));
    QCOMPARE(begin.queryItemValue("begin_session"), QStringLiteral("1"));
    const QJsonObject metrics =
        QJsonDocument::fromJson(begin.queryItemValue("metrics", QUrl::FullyDecoded).toUtf8()).object();
    QCOMPARE(metrics.value("_device").toString(), QStringLiteral("Desktop"));
    QVERIFY(!metrics.value("_app_version").toString().isEmpty());
    QCOMPARE(requests.at(1).queryItemValue("end_session"), QStringLiteral("1"));
    QCOMPARE(requests.at(2).queryItemValue("device_id"), created);
}

void TestAnalytics::repeatedEventsTravelAsOneCount()
{
    auto manager = enabledManager();
    QSignalSpy added(manager.get(), &AnalyticsManager::eventAdded);
    manager->resume();
    for (int i = 0; i < 3; ++i)
        manager->addEvent(QStringLiteral("Message Sent"));
    manager->addEvent(QStringLiteral("GDPR Agree & Continue"));
    QCOMPARE(added.count(), 4);
    manager->client()->sendEvent();

    const QJsonArray events = eventsOf(waitForRequests(2).at(1));
    QCOMPARE(events.size(), 2);
    QCOMPARE(events.at(0).toObject().value("key").toString(), QStringLiteral("Message Sent"));
    QCOMPARE(events.at(0).toObject().value("count").toInt(), 3);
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
    client->updateDetailedEvent({QStringLiteral("Video Chat"), QStringLiteral("video_7"), start, QDateTime(), 1});
    client->sendEvent();
    QCOMPARE(client->queuedEvents(), 1);
    client->updateDetailedEvent({QStringLiteral("Video Chat"), QStringLiteral("video_7"), QDateTime(), start.addSecs(42), 1});
    client->sendEvent();
    QCOMPARE(client->queuedEvents(), 0);

    const QList<QUrlQuery> requests = waitForRequests(2);
    QCOMPARE(requests.size(), 2);
    const QJsonArray events = eventsOf(requests.at(1));
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.at(0).toObject().value("key").toString(), QStringLiteral("Video Chat"));
    QCOMPARE(events.at(0).toObject().value("dur").toInt(), 42);
}

void TestAnalytics::stopWithoutStartSendsNothing()
{
    auto manager = enabledManager();
    manager->resume();
    manager->stopTrackedEvent(QStringLiteral("Screen Share"), QStringLiteral("screen_share_3"));
    QCOMPARE(manager->client()->queuedEvents(), 0);
    manager->client()->sendEvent();
    QTest::qWait(300);
    QCOMPARE(analyticsRequests().size(), 1);
}

void TestAnalytics::shutdownDropsQueuedEvents()
{
    auto manager = enabledManager();
    manager->resume();
    manager->addEvent(QStringLiteral("Voice Memo"));
    manager->shutdown();
    QVERIFY(!manager->client()->sendTimer().isActive());
    manager->client()->sendEvent();
    QTest::qWait(300);
    const QList<QUrlQuery> requests = waitForRequests(2);
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(1).queryItemValue("end_session"), QStringLiteral("1"));
    QVERIFY(!requests.at(1).hasQueryItem("events"));
}

QTEST_GUILESS_MAIN(TestAnalytics)
#include "tst_Analytics.moc"
