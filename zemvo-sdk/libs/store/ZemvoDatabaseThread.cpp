#include "ZemvoDatabaseThread.h"

#include "ZemvoConvo.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoDatabaseService.h"
#include "ZemvoLogger.h"
#include "ZemvoStoreLog.h"
#include "ZemvoWallClock.h"

#include <QDateTime>
#include <QFile>
#include <QSet>
#include <QThread>

namespace {

QString loginStateName(int state)
{
    switch (state) {
    case ZemvoDatabaseThread::LoggedIn: return QStringLiteral("LOGGED_IN");
    case ZemvoDatabaseThread::LoggedOut: return QStringLiteral("LOGGED_OUT");
    default: return QStringLiteral("UNINITIALIZED");
    }
}

} // namespace

ZemvoDatabaseThread::ZemvoDatabaseThread(QThread *thread, ZemvoDatabaseService *service)
    : QObject(nullptr)
{
    connect(service, &ZemvoDatabaseService::signalLogin, this, &ZemvoDatabaseThread::slotLogin, Qt::QueuedConnection);
    connect(service, &ZemvoDatabaseService::signalLogout, this, &ZemvoDatabaseThread::slotLogout,
            Qt::QueuedConnection);
    qRegisterMetaType<ZemvoCore::ZemvoConvo *>("ZemvoCore::ZemvoConvo*");
    connect(service, &ZemvoDatabaseService::signalMarkReadMsgs, this, &ZemvoDatabaseThread::slotMarkReadMsgs,
            Qt::QueuedConnection);
    connect(service, &ZemvoDatabaseService::signalCacheMessages, this, &ZemvoDatabaseThread::slotCacheMessages,
            Qt::QueuedConnection);
    connect(service, &ZemvoDatabaseService::signalMakeRequest, this, &ZemvoDatabaseThread::slotMakeRequest,
            Qt::QueuedConnection);
    connect(thread, &QThread::finished, this, &QObject::deleteLater);
}

ZemvoDatabaseThread::~ZemvoDatabaseThread()
{
    qCInfo(lcStore) << "DATABASE THREAD: Worker Destroyed.";
}

void ZemvoDatabaseThread::setHousekeeping(Housekeeping housekeeping)
{
    QWriteLocker lock(&m_lock);
    m_housekeeping = std::move(housekeeping);
}

ZemvoDatabaseThread::Housekeeping ZemvoDatabaseThread::housekeeping()
{
    QReadLocker lock(&m_lock);
    return m_housekeeping;
}

int ZemvoDatabaseThread::loginState()
{
    QReadLocker lock(&m_lock);
    return m_loginState;
}

void ZemvoDatabaseThread::slotLogin()
{
    {
        QWriteLocker lock(&m_lock);
        if (m_loginState == LoggedIn)
            return;
        m_loginState = LoggedIn;
    }
    qCInfo(lcStore).noquote() << "DATABASE SERVICE: " + loginStateName(LoggedIn) + QLatin1Char('.');
    emit signalStateChanged(ZemvoServiceStates::LoggedIn);
    // The store's repair and compaction, off the sign-in path.
    ZemvoDBAdapter::runMaintenance(ZemvoWallClock::seconds());
}

void ZemvoDatabaseThread::slotLogout()
{
    {
        QWriteLocker lock(&m_lock);
        if (m_loginState != LoggedIn)
            return;
        m_loginState = LoggedOut;
    }
    qCInfo(lcStore).noquote() << "DATABASE SERVICE: " + loginStateName(LoggedOut) + QLatin1Char('.');
    emit signalStateChanged(ZemvoServiceStates::LoggedOut);
}

void ZemvoDatabaseThread::slotProcessExpirations(long currentTime)
{
    Q_ASSERT(QThread::currentThread() == thread());
    cleanUnusedAttachments();
    QReadLocker lock(&m_lock);
    for (const auto &pass : m_housekeeping.expiryPasses)
        pass(currentTime, expirySweepIntervalSeconds);
}

void ZemvoDatabaseThread::slotMarkReadMsgs(ZemvoCore::ZemvoConvo *convo, bool isLocal)
{
    if (!convo)
        return;
    convo->markReadMessages(isLocal);
    if (!isLocal)
        return;
    QReadLocker lock(&m_lock);
    if (m_housekeeping.reportDeviceSync)
        m_housekeeping.reportDeviceSync(convo->vGroupID, convo->lastViewTimestamp, convo->lastReadTimestamp,
                                        ZemvoCore::getTotalUnreadCount(), QStringLiteral("READ-SYNC UPDATE"));
}

bool ZemvoDatabaseThread::slotCacheMessages(ZemvoCore::ZemvoConvo *convo, int limit)
{
    if (!convo)
        return false;
    convo->cacheOlderMessages(0, limit);
    return true;
}

void ZemvoDatabaseThread::slotMakeRequest(QObject *context)
{
    QReadLocker lock(&m_lock);
    if (context && m_housekeeping.runLocalJob)
        m_housekeeping.runLocalJob(context);
}

qint64 ZemvoDatabaseThread::nowMs() const
{
    return m_housekeeping.wallClockMs ? m_housekeeping.wallClockMs() : QDateTime::currentMSecsSinceEpoch();
}

void ZemvoDatabaseThread::cleanUnusedAttachments()
{
    QReadLocker lock(&m_lock);
    const Housekeeping &h = m_housekeeping;
    // Without the referenced names every attachment would look orphaned.
    if (!h.cleanAttachmentsEnabled || !h.cleanAttachmentsEnabled() || !h.referencedAttachments)
        return;
    const qint64 now = nowMs();
    if (now - m_lastAttachmentCheck < attachmentCheckIntervalMs)
        return;
    m_lastAttachmentCheck = now;
    qCInfo(lcStore) << "Checking for unused message attachments:";
    const QDir &folder = getAttachmentsDir();
    QStringList names = folder.entryList({QStringLiteral("*")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString &n) { return n.endsWith(QLatin1String("_tmp")); }),
                names.end());
    if (names.isEmpty())
        return;
    qCInfo(lcStore).noquote().nospace() << "There are " << names.size() << " attachment files";
    const QStringList referenced = h.referencedAttachments();
    const QSet<QString> inUse(referenced.begin(), referenced.end());
    for (const QString &name : qAsConst(names)) {
        if (inUse.contains(name))
            continue;
        if (h.removeTransferFiles)
            h.removeTransferFiles(name);
        if (QFile::remove(folder.filePath(name)))
            qCInfo(lcStore).noquote() << "Removed attachment with which has no associated message:"
                                      << ZemvoLogger::redacted(name);
        else
            qCWarning(lcStore).noquote() << "Failed to remove attachment with which has no associated message:"
                                         << ZemvoLogger::redacted(name);
    }
}
