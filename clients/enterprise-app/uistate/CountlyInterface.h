#pragma once

// The analytics client: keeps this installation's analytics identifier,
// queues events and sends them to a server that speaks the Countly API, as
// HTTP POSTs whose query string carries everything. A session begins with
// resume(), sends the queue every 30 seconds and ends with pause() or
// shutdown(). Without an application key no event is kept. GUI thread.

#include "AnalyticsManager.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <QUrlQuery>

#include <memory>
#include <vector>

class Settings;

class CountlyInterface : public QObject
{
    Q_OBJECT
public:
    static constexpr int sendIntervalMs = 30000;

    explicit CountlyInterface(QObject *parent = nullptr);

    // The deployment's analytics server, application key and name.
    void configure(const QString &serverAddress, const QString &applicationKey, const QString &applicationName);

    QString deviceId() const { return m_deviceId; }
    const QTimer &sendTimer() const { return m_sendTimer; }
    int queuedEvents() const { return int(m_events.size()); }

public slots:
    void addEvent(QString eventName);
    void updateDetailedEvent(AnalyticsManager::EventDetails event);
    void init(Settings *zemvoSettings);
    void shutdown();
    void pause();
    void resume();
    void sendEvent();

private:
    QUrlQuery identifiedQuery() const;
    QJsonObject eventObject(const AnalyticsManager::EventDetails &event, qint64 now) const;
    void send(const QUrlQuery &query);
    AnalyticsManager::EventDetails *queuedByName(const QString &name);
    AnalyticsManager::EventDetails *queuedByIdentifier(const QString &identifier);

    QString m_deviceId;
    const QString m_sdkVersion = QStringLiteral("16.02");
    QString m_applicationKey;
    QString m_applicationName;
    QString m_serverAddress;
    QString m_configuredServer;
    QTimer m_sendTimer;
    std::vector<std::unique_ptr<AnalyticsManager::EventDetails>> m_events;
    Settings *m_settings = nullptr;
};
