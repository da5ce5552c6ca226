/*
 * Runs store housekeeping on the worker thread in answer to queued calls. A login starts a
 * maintenance pass; a clock tick retries pending file removals, sweeps unused attachments and then
 * expires messages, in that order. The two file steps keep their own timestamps and skip ticks
 * that come too early. The slots run one after another, so a slow one holds back those queued
 * behind it. m_lock guards the login state and the clock function.
 */
#include "ZemvoDatabaseThread.h"

#include "ZemvoDBFilesTable.h"

#include "EnvironmentMgr.h"
#include "ZemvoConvo.h"
#include "ZemvoDatabaseJob.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoDatabaseService.h"
#include "ZemvoLogger.h"
#include "ZemvoStoreLog.h"
#include "ZemvoWalCheckpoint.h"
#include "ZemvoWallClock.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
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
    // Qt still carries out deferred deletions as a thread finishes, so the worker is destroyed
    // with its thread and the service does not delete it.
    connect(thread, &QThread::finished, this, &QObject::deleteLater);
    // The log's checkpoints run on this thread, off the writing threads.
    ZemvoWalCheckpoint::setWorker(this);
}

ZemvoDatabaseThread::~ZemvoDatabaseThread()
{
    ZemvoWalCheckpoint::clearWorker(this);
    qCInfo(lcStore) << "DATABASE THREAD: Worker Destroyed.";
}

void ZemvoDatabaseThread::setWallClock(std::function<qint64()> wallClockMs)
{
    QWriteLocker lock(&m_lock);
    m_wallClockMs = std::move(wallClockMs);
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
        // A repeated login stops here, so it neither announces the state again nor starts a second
        // maintenance pass.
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
    removePendingFiles();
    cleanUnusedAttachments();
    ZemvoCore::ZemvoConvo::processExpirations(currentTime, expirySweepIntervalSeconds);
    emit signalExpirationsProcessed(currentTime);
}

void ZemvoDatabaseThread::slotMarkReadMsgs(ZemvoCore::ZemvoConvo *convo, bool isLocal)
{
    if (!convo)
        return;
    convo->markReadMessages(isLocal);
    // A read that is not local is not reported onward. A local one is reported after the marking,
    // so the signal carries the times and the unread total as they stand then.
    if (!isLocal)
        return;
    emit signalReadReported(convo->vGroupID, convo->lastViewTimestamp, convo->lastReadTimestamp,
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
    // The cast crosses from QObject to an unrelated interface, which needs the run-time type;
    // null, or an object that is no job, gives null and is ignored.
    if (auto *job = dynamic_cast<ZemvoDatabaseJob *>(context))
        job->runDatabaseJob();
}

qint64 ZemvoDatabaseThread::nowMs()
{
    QReadLocker lock(&m_lock);
    // The clock runs under the read lock, so it must not call setWallClock(), whose write lock
    // would then never be granted.
    return m_wallClockMs ? m_wallClockMs() : QDateTime::currentMSecsSinceEpoch();
}

// The files table lists files whose removal failed. Only files of the
// data location are ever removed from it.
void ZemvoDatabaseThread::removePendingFiles()
{
    const qint64 now = nowMs();
    // With the last pass at 1,000,000 ms, a tick at 1,059,999 returns and one at 1,060,000 goes
    // on. With the system clock, the start value 0 lets the first tick after login through.
    if (loginState() != LoggedIn || now - m_lastPendingRemoval < pendingRemovalIntervalMs)
        return;
    // Stamped before the work, so a pass that finds no valid database also waits a full interval.
    m_lastPendingRemoval = now;
    if (!ZemvoDBAdapter::getDatabase().isValid())
        return;
    const QString dataLocation = QDir(getDataLocation()).canonicalPath() + QLatin1Char('/');
    const QStringList pending = ZemvoDBFilesTable::getEntries(0);
    for (const QString &path : pending) {
        const QFileInfo file(path);
        if (!file.exists()) {
            ZemvoDBFilesTable::deleteEntry(path);
            continue;
        }
        // Canonical paths resolve links and "..", and the closing slash keeps a sibling folder
        // from matching: with /data/zemvo/ as the location, /data/zemvo-old/a fails the test
        // although it starts with /data/zemvo.
        if (!(file.canonicalFilePath() + QLatin1Char('/')).startsWith(dataLocation)) {
            qCWarning(lcStore) << "A file to remove lies outside the data location; it is left.";
            continue;
        }
        // A failed removal keeps its entry, which a later pass tries again.
        if (QFile::remove(path))
            ZemvoDBFilesTable::deleteEntry(path);
    }
}

void ZemvoDatabaseThread::cleanUnusedAttachments()
{
    const EnvironmentMgr *environment = EnvironmentMgr::instance();
    if (!environment || !environment->enableCleanAttachments())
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
    // Without the referenced names every attachment would look orphaned.
    QStringList referenced;
    // Read after the listing: a file that appears in between is not in names and is left alone,
    // and a message stored in between still protects its file.
    if (!ZemvoDBAdapter::getFileGuidsFromStoredMsgData(&referenced)) {
        qCWarning(lcStore) << "The stored messages could not be read; no attachment is removed.";
        return;
    }
    const QSet<QString> inUse(referenced.begin(), referenced.end());
    for (const QString &name : qAsConst(names)) {
        if (inUse.contains(name))
            continue;
        // Sent before the removal, so receivers also hear of a file whose removal then fails; that
        // file stays in the folder and, if still unused, comes up again at the next check.
        emit signalAttachmentUnused(name);
        if (QFile::remove(folder.filePath(name)))
            qCInfo(lcStore).noquote() << "Removed attachment with which has no associated message:"
                                      << ZemvoLogger::redacted(name);
        else
            qCWarning(lcStore).noquote() << "Failed to remove attachment with which has no associated message:"
                                         << ZemvoLogger::redacted(name);
    }
}
