#include "WindowsPowerEventFilter.h"

#include "ZemvoRuntimeLog.h"

#include <QDebug>

#include <atomic>

namespace {

std::atomic<bool> g_hostAsleep{false};
std::atomic<bool> g_justResumed{false};

const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kPrepareForSleep = QStringLiteral("PrepareForSleep");

} // namespace

WindowsPowerEventFilter::WindowsPowerEventFilter(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus)
{
    // Only the owner of logind's name is listened to: another peer on the
    // bus cannot put the client to sleep.
    m_watching = m_bus.isConnected() &&
                 m_bus.connect(kLogindService, kLogindPath, kLogindManager, kPrepareForSleep, this,
                               SLOT(slotPrepareForSleep(bool)));
    if (!m_watching)
        qCWarning(lcRuntime).noquote() << "POWER EVENTS: cannot watch logind on the bus, sleep and wake are not seen.";
}

WindowsPowerEventFilter::~WindowsPowerEventFilter()
{
    if (m_watching)
        m_bus.disconnect(kLogindService, kLogindPath, kLogindManager, kPrepareForSleep, this,
                         SLOT(slotPrepareForSleep(bool)));
}

bool WindowsPowerEventFilter::isHostAsleep()
{
    return g_hostAsleep.load();
}

bool WindowsPowerEventFilter::isJustResumed()
{
    return g_justResumed.load();
}

void WindowsPowerEventFilter::clearJustResumed()
{
    g_justResumed.store(false);
}

bool WindowsPowerEventFilter::handleSuspend()
{
    if (g_hostAsleep.load())
        return true;
    qCDebug(lcRuntime).noquote() << "WINDOWS POWER BROADCAST: PBT_APMSUSPEND  received.";
    g_hostAsleep.store(true);
    g_justResumed.store(false);
    emit signalWindowsPowerEvent(true);
    return true;
}

bool WindowsPowerEventFilter::handleResume()
{
    if (g_justResumed.load())
        return false;
    qCDebug(lcRuntime).noquote() << "WINDOWS POWER BROADCAST: PBT_APMRESUMESUSPEND  received.";
    g_hostAsleep.store(false);
    g_justResumed.store(true);
    emit signalWindowsPowerEvent(false);
    return false;
}

void WindowsPowerEventFilter::slotPrepareForSleep(bool start)
{
    if (start)
        handleSuspend();
    else
        handleResume();
}
