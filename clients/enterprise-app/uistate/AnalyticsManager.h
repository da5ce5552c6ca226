#pragma once

// Usage analytics for the QML screens and the controllers ("analyticsManager").
// Switched off unless a deployment hands over an enabled configuration with
// its analytics server, application key and name: then plain events, timed
// ("tracked") events and sessions reach the server through CountlyInterface.
// GUI thread.

#include <QDateTime>
#include <QObject>
#include <QString>

class CountlyInterface;
class Settings;

class AnalyticsManager : public QObject
{
    Q_OBJECT
public:
    struct EventDetails {
        QString name;
        QString identifier; // one tracked event; empty for plain events
        QDateTime start;    // null for plain events and for a stop
        QDateTime end;      // null until a tracked event stops
        int count = 1;
    };

    // Where the events go once analytics is on. A deployment setting; the
    // default is off with nothing configured.
    struct Configuration {
        bool enabled = false;
        QString serverAddress;
        QString applicationKey;
        QString applicationName;
    };

    explicit AnalyticsManager(Settings *settings, QObject *parent = nullptr);
    AnalyticsManager(Settings *settings, const Configuration &configuration, QObject *parent = nullptr);
    ~AnalyticsManager() override;

    CountlyInterface *client() const { return m_client; }

public slots:
    void addEvent(QString event);
    void startTrackedEvent(QString event, QString identifier);
    void stopTrackedEvent(QString event, QString identifier);
    void pause();
    void resume();
    void shutdown();

signals:
    void eventAdded(QString event);

private:
    bool m_enabled = false;
    CountlyInterface *m_client = nullptr;
};

Q_DECLARE_METATYPE(AnalyticsManager::EventDetails)
