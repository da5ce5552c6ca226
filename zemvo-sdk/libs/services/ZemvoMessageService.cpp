#include "ZemvoMessageService.h"

#include "ZemvoConvoBackupContext.h"
#include "ZemvoDBObject.h"
#include "ZemvoDownloadJobContext.h"
#include "ZemvoInbox.h"
#include "ZemvoMessageCommitThread.h"
#include "ZemvoMessageDownloadThread.h"
#include "ZemvoMessageSendThread.h"
#include "ZemvoMsgDownloadContext.h"
#include "ZemvoSendContext.h"
#include "ZemvoServicesLog.h"
#include "ZemvoTaskService.h"

#include <QReadLocker>
#include <QThread>
#include <QWriteLocker>

namespace {

// Sets up a worker on a new thread that deletes it when it finishes.
QThread *workerThread(QObject *service, QObject *worker, const char *name)
{
    auto *thread = new QThread(service);
    thread->setObjectName(QString::fromLatin1(name));
    worker->moveToThread(thread);
    QObject::connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    return thread;
}

} // namespace

ZemvoMessageService::ZemvoMessageService()
{
    registerZemvoServiceStateMetaType();
    qRegisterMetaType<ZemvoSendContext *>("ZemvoSendContext*");
    qRegisterMetaType<int>("ZemvoStatusReason");
    qRegisterMetaType<int>("ZemvoThreadState");
    qRegisterMetaType<int>("ZemvoApplicationState");
    qRegisterMetaType<ZemvoDeviceSyncList>("ZemvoDeviceSyncList");
    qRegisterMetaType<ZemvoCore::ZemvoInbox *>("ZemvoCore::ZemvoInbox*");
    qRegisterMetaType<ZemvoRequestContext *>("ZemvoRequestContext*");
    {
        QWriteLocker locker(&m_lock);
        m_sendWorker = new ZemvoMessageSendThread(this);
        m_sendThread = workerThread(this, m_sendWorker, "ZemvoMessageSendThread");
        m_downloadWorker = new ZemvoMessageDownloadThread(this);
        m_downloadThread = workerThread(this, m_downloadWorker, "ZemvoMessageDownloadThread");
        m_commitWorker = new ZemvoMessageCommitThread(this);
        m_commitThread = workerThread(this, m_commitWorker, "ZemvoMessageCommitThread");
    }
    connect(this, &ZemvoMessageService::signalLogin, m_sendWorker, &ZemvoMessageSendThread::slotLogin,
            Qt::QueuedConnection);
    connect(this, &ZemvoMessageService::signalLogout, m_sendWorker, &ZemvoMessageSendThread::slotLogout,
            Qt::QueuedConnection);
    connect(this, &ZemvoMessageService::signalResetNetwork, m_sendWorker, &ZemvoMessageSendThread::slotResetNetwork,
            Qt::QueuedConnection);
    connect(this, &ZemvoMessageService::signalMessageSend, m_sendWorker,
            &ZemvoMessageSendThread::slotMessageSendRequest, Qt::QueuedConnection);
    connectSendWorkerAnnouncements();
    connectReceiveWorkers();
    for (QThread *thread : {m_sendThread, m_downloadThread, m_commitThread})
        thread->start(QThread::InheritPriority);
    m_subscriberMgr.setMessageSender(this);
    setObjectName(QStringLiteral("ZemvoMessageService"));
    qCInfo(lcServices, "MESSAGE SERVICE: Started.");
    QWriteLocker locker(&m_lock);
    m_serviceState = ZemvoServiceStates::Started;
}

// Direct: the service's signals go out on the send thread, as the worker
// emits them, and their receivers' own connections decide where they run.
void ZemvoMessageService::connectSendWorkerAnnouncements()
{
    using S = ZemvoMessageSendThread;
    const auto d = Qt::DirectConnection;
    connect(m_sendWorker, &S::signalMessageSendSwitchboard, this, &ZemvoMessageService::signalMessageSendSwitchboard, d);
    connect(m_sendWorker, &S::signalNetworkStatus, this, &ZemvoMessageService::signalNetworkStatus, d);
    connect(m_sendWorker, &S::signalSuspendedAccount, this, &ZemvoMessageService::signalSuspendedAccount, d);
    connect(m_sendWorker, &S::signalComplianceFailure, this, &ZemvoMessageService::signalComplianceFailure, d);
}

void ZemvoMessageService::connectReceiveWorkers()
{
    using D = ZemvoMessageDownloadThread;
    using C = ZemvoMessageCommitThread;
    const auto q = Qt::QueuedConnection;
    connect(this, &ZemvoMessageService::signalLogin, m_downloadWorker, &D::slotLogin, q);
    connect(this, &ZemvoMessageService::signalLogin, m_commitWorker, &C::slotLogin, q);
    connect(this, &ZemvoMessageService::signalLogout, m_downloadWorker, &D::slotLogout, q);
    connect(this, &ZemvoMessageService::signalLogout, m_commitWorker, &C::slotLogout, q);
    connect(this, &ZemvoMessageService::signalResetNetwork, m_downloadWorker, &D::slotResetNetwork, q);
    connect(this, &ZemvoMessageService::signalMessageDownload, m_downloadWorker, &D::slotMessageDownloadRequest, q);
    connect(this, &ZemvoMessageService::signalCommitDeviceSync, m_commitWorker, &C::slotCommitDeviceSync, q);
    connect(this, &ZemvoMessageService::signalCommitMessage, m_commitWorker, &C::slotCommitMessage, q);
    connect(m_downloadWorker, &D::signalMessageCommit, m_commitWorker, &C::slotCommitRequest, q);
    connect(m_downloadWorker, &D::signalJobChanged, m_commitWorker, &C::slotJobChanged, q);
    connect(m_downloadWorker, &D::signalNetworkStatus, this, &ZemvoMessageService::signalNetworkStatus);
    connect(m_commitWorker, &C::signalDownloadAtLoginUpdate, this, &ZemvoMessageService::signalDownloadAtLoginUpdate);
    connect(m_commitWorker, &C::signalDownloadAtLoginStart, this, &ZemvoMessageService::signalDownloadAtLoginStart);
    connect(m_commitWorker, &C::signalDownloadAtLoginEnd, this, &ZemvoMessageService::signalDownloadAtLoginEnd);
    connect(m_commitWorker, &C::signalDownloadFlushComplete, this,
            &ZemvoMessageService::signalDownloadFlushComplete);
    connect(m_commitWorker, &C::signalClearDeviceSync, this, &ZemvoMessageService::signalClearDeviceSync);
}

// The workers report their state under the service's lock, so the threads
// end before the lock is taken (waiting under it would never return).
ZemvoMessageService::~ZemvoMessageService()
{
    const std::pair<QThread *, const char *> threads[] = {
        {m_sendThread, "MESSAGE SEND: Shutdown Thread (%p)"},
        {m_downloadThread, "MESSAGE DOWNLOAD: Shutdown Thread (%p)"},
        {m_commitThread, "MESSAGE COMMIT: Shutdown Thread (%p)"}};
    for (const auto &[thread, line] : threads) {
        thread->quit();
        thread->wait();
        qCInfo(lcServices, line, static_cast<void *>(thread));
    }
    QWriteLocker locker(&m_lock);
    m_sendWorker = nullptr;
    m_downloadWorker = nullptr;
    m_commitWorker = nullptr;
    clearPendingDownloads();
    qCInfo(lcServices, "MESSAGE SERVICE: Shutdown.");
    m_serviceState = ZemvoServiceStates::ShutDown;
}

bool ZemvoMessageService::sendContext(ZemvoSendContext *context, bool autoDelete)
{
    if (!context || !m_sendWorker)
        return false;
    context->autoDelete = autoDelete;
    emit signalMessageSend(context);
    return true;
}

bool ZemvoMessageService::login()
{
    emit signalLogin();
    return true;
}

bool ZemvoMessageService::logout(int reason)
{
    if (reason == 2) {
        QWriteLocker locker(&m_lock);
        m_serviceState = ZemvoServiceStates::LoggingOut;
    }
    emit signalLogout(reason);
    return true;
}

bool ZemvoMessageService::isLoggedIn() const
{
    return serviceState() == ZemvoServiceStates::LoggedIn;
}

ZemvoServiceState ZemvoMessageService::serviceState() const
{
    QReadLocker locker(&m_lock);
    return m_serviceState;
}

bool ZemvoMessageService::resetNetwork()
{
    emit signalResetNetwork();
    return true;
}

bool ZemvoMessageService::commitMessage(int appState, ZemvoCore::ZemvoInbox *msg, ZemvoRequestContext *validation)
{
    if (!m_commitWorker)
        return false;
    emit signalCommitMessage(appState, msg, validation);
    return true;
}

bool ZemvoMessageService::commitDeviceSync(int appState, ZemvoDeviceSyncList reports)
{
    if (!m_commitWorker) {
        qDeleteAll(reports);
        return false;
    }
    emit signalCommitDeviceSync(appState, reports);
    return true;
}

int ZemvoMessageService::requestMessageDownload(const QList<ZemvoCore::ZemvoMessage *> &messages, int appState)
{
    bool pending = false;
    {
        QWriteLocker locker(&m_lock);
        for (ZemvoCore::ZemvoMessage *m : messages) {
            m->setPersist(false);
            m->setNotify(false);
            m_pendingDownloads.append(m);
        }
        pending = !m_pendingDownloads.isEmpty();
    }
    if (pending)
        emit signalMessageDownload(appState);
    return messages.size();
}

bool ZemvoMessageService::downloadMessages(const QList<ZemvoCore::ZemvoMessage *> &stubs, int mode)
{
    return !stubs.isEmpty() && requestMessageDownload(stubs, mode) > 0;
}

bool ZemvoMessageService::queueConvoBackup()
{
    ZemvoTaskService *tasks = ZemvoTaskService::instance();
    auto *backup = new ZemvoConvoBackupContext;
    if (tasks && tasks->makeRequest(backup, true, 0))
        return true;
    backup->deleteLater();
    return false;
}

bool ZemvoMessageService::publishToSubscribers(ZemvoCore::ZemvoMessage *message)
{
    return m_subscriberMgr.commitMessage(message);
}

void ZemvoMessageService::updateServiceState(int worker, int loginState, int reason)
{
    ZemvoServiceState mapped = -1;
    if (loginState == 1)
        mapped = ZemvoServiceStates::LoggedIn;
    else if (loginState == 2)
        mapped = ZemvoServiceStates::LoggedOut;
    if (mapped < 0 || worker < 0 || worker >= WorkerCount)
        return;
    {
        QWriteLocker locker(&m_lock);
        m_workerStates[worker] = loginState;
        for (int state : m_workerStates) {
            if (state != loginState)
                return;
        }
        if (mapped == m_serviceState)
            return;
        m_serviceState = mapped;
    }
    emit signalState(mapped, reason);
}

bool ZemvoMessageService::hasPendingDownloads() const
{
    QReadLocker locker(&m_lock);
    return !m_pendingDownloads.isEmpty();
}

QList<ZemvoCore::ZemvoMessage *> ZemvoMessageService::takePendingDownloads()
{
    QWriteLocker locker(&m_lock);
    QList<ZemvoCore::ZemvoMessage *> taken;
    taken.swap(m_pendingDownloads);
    return taken;
}

int ZemvoMessageService::takeNextDownloadJobNumber()
{
    QWriteLocker locker(&m_lock);
    return m_nextDownloadJobNumber++;
}

void ZemvoMessageService::clearPendingDownloads()
{
    QWriteLocker locker(&m_lock);
    for (ZemvoCore::ZemvoMessage *m : std::as_const(m_pendingDownloads))
        ZemvoDBObject::deferredDelete(m);
    m_pendingDownloads.clear();
    m_nextDownloadJobNumber = 0;
}

void ZemvoMessageService::requeueDownloads(const QList<ZemvoCore::ZemvoMessage *> &messages, int appContext)
{
    {
        QWriteLocker locker(&m_lock);
        m_pendingDownloads.append(messages);
    }
    if (appContext >= 0 && !messages.isEmpty())
        emit signalMessageDownload(appContext);
}
