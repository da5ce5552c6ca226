/*
 * Passes analytics calls on to one client object, with an enabled flag fixed at construction
 * deciding most of them. Plain events, pause, resume and shutdown stop here while the flag is off,
 * and eventAdded is then not emitted either. Tracked events are sent as two separate updates, one
 * carrying only a start time and one only an end time.
 */
#include "AnalyticsManager.h"

#include "CountlyInterface.h"

AnalyticsManager::AnalyticsManager(Settings *settings, QObject *parent)
    : AnalyticsManager(settings, Configuration(), parent)
{
}

AnalyticsManager::AnalyticsManager(Settings *settings, const Configuration &configuration, QObject *parent)
    : QObject(parent), m_enabled(configuration.enabled), m_client(new CountlyInterface(this))
{
    if (!m_enabled)
        return;
    m_client->configure(configuration.serverAddress, configuration.applicationKey, configuration.applicationName);
    // Without settings the client is configured but never initialised.
    if (settings)
        m_client->init(settings);
}

AnalyticsManager::~AnalyticsManager()
{
    if (!m_enabled)
        return;
    m_client->shutdown();
    // Unparenting keeps the QObject destructor from deleting the client at once; deleteLater
    // leaves that to the event loop.
    m_client->setParent(nullptr);
    m_client->deleteLater();
}

void AnalyticsManager::addEvent(QString event)
{
    if (!m_enabled)
        return;
    m_client->addEvent(event);
    emit eventAdded(event);
}

// Tracked events reach the client whatever the flag: a client without an
// application key keeps none of them.
void AnalyticsManager::startTrackedEvent(QString event, QString identifier)
{
    m_client->updateDetailedEvent({event, identifier, QDateTime::currentDateTime(), QDateTime(), 1});
}

void AnalyticsManager::stopTrackedEvent(QString event, QString identifier)
{
    m_client->updateDetailedEvent({event, identifier, QDateTime(), QDateTime::currentDateTime(), 1});
}

void AnalyticsManager::pause()
{
    if (m_enabled)
        m_client->pause();
}

void AnalyticsManager::resume()
{
    if (m_enabled)
        m_client->resume();
}

void AnalyticsManager::shutdown()
{
    if (m_enabled)
        m_client->shutdown();
}
