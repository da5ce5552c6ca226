/*
 * Collects analytics events in memory and reports them as Countly requests. The calls have an
 * order: configure() stores the deployment's values, init() puts the server address in force and
 * connects the timer, and resume() settles the device identifier, opens the session and starts the
 * timer. Each tick then runs sendEvent(), which moves whatever is ready out of m_events. Every
 * request goes through send(), which does nothing while the server address is empty.
 */
#include "CountlyInterface.h"

#include "ProductIdentity.h"
#include "Settings.h"

#include "ZemvoNetworkPostContext.h"
#include "ZemvoTaskService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QUuid>

CountlyInterface::CountlyInterface(QObject *parent) : QObject(parent) {}

// The address is only parked here: send() reads m_serverAddress, which init() copies from it, so a
// new address needs another init(). The key and the name take effect at once.
void CountlyInterface::configure(const QString &serverAddress, const QString &applicationKey,
                                 const QString &applicationName)
{
    m_configuredServer = serverAddress;
    m_applicationKey = applicationKey;
    m_applicationName = applicationName;
}

// Without settings the method stops before the address is set and the timer connected, so a first
// init() with null leaves send() with nowhere to post.
void CountlyInterface::init(Settings *zemvoSettings)
{
    m_settings = zemvoSettings;
    if (!m_settings)
        return;
    m_serverAddress = m_configuredServer;
    // The unique connection keeps a repeated init() from running sendEvent() twice per tick.
    connect(&m_sendTimer, &QTimer::timeout, this, &CountlyInterface::sendEvent, Qt::UniqueConnection);
}

// The vector owns the event; the returned pointer holds until that entry is erased or the queue
// cleared, even if the vector grows meanwhile.
AnalyticsManager::EventDetails *CountlyInterface::queuedByName(const QString &name)
{
    for (auto &event : m_events)
        if (event->name == name)
            return event.get();
    return nullptr;
}

AnalyticsManager::EventDetails *CountlyInterface::queuedByIdentifier(const QString &identifier)
{
    for (auto &event : m_events)
        if (event->identifier == identifier)
            return event.get();
    return nullptr;
}

// Repeats between two sends are merged: three calls with the same name leave one entry with count
// 3.
void CountlyInterface::addEvent(QString eventName)
{
    if (m_applicationKey.isEmpty())
        return;
    if (AnalyticsManager::EventDetails *queued = queuedByName(eventName)) {
        ++queued->count;
        return;
    }
    // The null start time is what marks a plain event, so sendEvent() takes it at the next tick.
    m_events.push_back(std::make_unique<AnalyticsManager::EventDetails>(
        AnalyticsManager::EventDetails{eventName, QString(), QDateTime(), QDateTime(), 1}));
}

// Start and stop of a tracked event arrive as separate calls, joined by the identifier. The first
// known start is kept, while end and count take the latest values.
void CountlyInterface::updateDetailedEvent(AnalyticsManager::EventDetails event)
{
    if (m_applicationKey.isEmpty())
        return;
    if (AnalyticsManager::EventDetails *queued = queuedByIdentifier(event.identifier)) {
        if (queued->start.isNull())
            queued->start = event.start;
        queued->end = event.end;
        queued->count = event.count;
        return;
    }
    // A stop for an event that never started is dropped.
    if (!event.start.isNull() || event.end.isNull())
        m_events.push_back(std::make_unique<AnalyticsManager::EventDetails>(event));
}

QUrlQuery CountlyInterface::identifiedQuery() const
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("app_key"), m_applicationKey);
    query.addQueryItem(QStringLiteral("device_id"), m_deviceId);
    return query;
}

void CountlyInterface::resume()
{
    if (m_settings) {
        // The identifier must be known before identifiedQuery() runs below. A new one is written
        // back to the settings, so later sessions report the same device.
        m_deviceId = m_settings->analyticsUniqueID();
        if (m_deviceId.isEmpty()) {
            m_deviceId = QUuid::createUuid().toString(QUuid::WithoutBraces);
            m_settings->setAnalyticsUniqueID(m_deviceId);
        }
    }
    QUrlQuery query = identifiedQuery();
    query.addQueryItem(QStringLiteral("sdk_version"), m_sdkVersion);
    query.addQueryItem(QStringLiteral("begin_session"), QStringLiteral("1"));
    const QJsonObject metrics{{QStringLiteral("_os"), QSysInfo::prettyProductName()},
                              {QStringLiteral("_os_version"), QSysInfo::productVersion()},
                              {QStringLiteral("_device"), QStringLiteral("Desktop")},
                              {QStringLiteral("_app_version"), versionString(false)}};
    query.addQueryItem(QStringLiteral("metrics"),
                       QString::fromUtf8(QJsonDocument(metrics).toJson(QJsonDocument::Compact)));
    send(query);
    m_sendTimer.setInterval(sendIntervalMs);
    m_sendTimer.start();
}

// The time is that of sending, not of the event. A duration in whole seconds is added only when
// both ends are known: 10:00:00 to 10:01:30 gives 90.
QJsonObject CountlyInterface::eventObject(const AnalyticsManager::EventDetails &event, qint64 now) const
{
    QJsonObject object{{QStringLiteral("key"), event.name},
                       {QStringLiteral("count"), event.count},
                       {QStringLiteral("time"), now}};
    if (!event.start.isNull() && !event.end.isNull())
        object.insert(QStringLiteral("dur"), event.start.secsTo(event.end));
    object.insert(QStringLiteral("segmentation"),
                  QJsonObject{{QStringLiteral("app_name"), m_applicationName},
                              {QStringLiteral("app_version"), versionString(false)},
                              {QStringLiteral("os"), QSysInfo::prettyProductName()}});
    return object;
}

// Plain events and finished tracked events leave the queue; a tracked event
// still running waits for its stop.
void CountlyInterface::sendEvent()
{
    if (m_events.empty() || m_applicationKey.isEmpty())
        return;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QJsonArray taken;
    // With a plain event, a running one and a finished one queued, the first and third are taken
    // and the second stays. erase() returns the next position, so only the other branch advances.
    for (auto it = m_events.begin(); it != m_events.end();) {
        if ((*it)->start.isNull() || !(*it)->end.isNull()) {
            taken.append(eventObject(**it, now));
            it = m_events.erase(it);
        } else {
            ++it;
        }
    }
    if (taken.isEmpty())
        return;
    QUrlQuery query = identifiedQuery();
    query.addQueryItem(QStringLiteral("events"), QString::fromUtf8(QJsonDocument(taken).toJson(QJsonDocument::Indented)));
    send(query);
}

void CountlyInterface::pause() { shutdown(); }

void CountlyInterface::shutdown()
{
    // The timer stops first, so no tick follows the end of the session.
    m_sendTimer.stop();
    m_events.clear();
    QUrlQuery query = identifiedQuery();
    query.addQueryItem(QStringLiteral("end_session"), QStringLiteral("1"));
    send(query);
    // Cleared last because identifiedQuery() reads it for the closing request; resume() loads it
    // again from the settings.
    m_deviceId.clear();
}

// Nobody waits for the outcome: the task service releases the request once
// it is done, on its own thread, so none is left behind when the program
// ends before its completion could reach this thread.
void CountlyInterface::send(const QUrlQuery &query)
{
    // Both conditions are checked before the request is allocated, so an early return leaves
    // nothing to release.
    ZemvoTaskService *tasks = ZemvoTaskService::instance();
    if (!tasks || m_serverAddress.isEmpty())
        return;
    auto *request = new ZemvoNetworkPostContext(
        m_serverAddress + QStringLiteral("/i?") + query.toString(QUrl::FullyEncoded), 0);
    // A stopped service releases it at once.
    tasks->makeRequest(request, true, 0);
}
