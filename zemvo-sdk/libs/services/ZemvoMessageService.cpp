#include "ZemvoMessageService.h"

#include "ZemvoMessageSendThread.h"
#include "ZemvoSendContext.h"
#include "ZemvoServicesLog.h"

#include <QReadLocker>
#include <QThread>
#include <QWriteLocker>

ZemvoMessageService::ZemvoMessageService()
{
    registerZemvoServiceStateMetaType();
    qRegisterMetaType<ZemvoSendContext *>("ZemvoSendContext*");
    qRegisterMetaType<int>("ZemvoStatusReason");
    qRegisterMetaType<int>("ZemvoThreadState");
    qRegisterMetaType<int>("ZemvoApplicationState");
    m_sendThread = new QThread(this);
    {
        QWriteLocker locker(&m_lock);
        m_sendWorker = new ZemvoMessageSendThread(this);
        m_sendThread->setObjectName(QStringLiteral("ZemvoMessageSendThread"));
        m_sendWorker->moveToThread(m_sendThread);
        connect(m_sendThread, &QThread::finished, m_sendWorker, &QObject::deleteLater);
    }
    connect(this, &ZemvoMessageService::signalLogin, m_sendWorker, &ZemvoMessageSendThread::slotLogin,
            Qt::QueuedConnection);
    connect(this, &ZemvoMessageService::signalLogout, m_sendWorker, &ZemvoMessageSendThread::slotLogout,
            Qt::QueuedConnection);
    connect(this, &ZemvoMessageService::signalResetNetwork, m_sendWorker, &ZemvoMessageSendThread::slotResetNetwork,
            Qt::QueuedConnection);
    connect(this, &ZemvoMessageService::signalMessageSend, m_sendWorker,
            &ZemvoMessageSendThread::slotMessageSendRequest, Qt::QueuedConnection);
    m_sendThread->start(QThread::InheritPriority);
    setObjectName(QStringLiteral("ZemvoMessageService"));
    qCInfo(lcServices, "MESSAGE SERVICE: Started.");
    QWriteLocker locker(&m_lock);
    m_serviceState = ZemvoServiceStates::Started;
}

// The worker reports its state under the service's lock, so the thread
// ends before the lock is taken (waiting under it would never return).
ZemvoMessageService::~ZemvoMessageService()
{
    m_sendThread->quit();
    m_sendThread->wait();
    qCInfo(lcServices, "MESSAGE SEND: Shutdown Thread (%p)", static_cast<void *>(m_sendThread));
    QWriteLocker locker(&m_lock);
    m_sendWorker = nullptr;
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

bool ZemvoMessageService::isLoggedIn()
{
    return serviceState() == ZemvoServiceStates::LoggedIn;
}

ZemvoServiceState ZemvoMessageService::serviceState()
{
    QReadLocker locker(&m_lock);
    return m_serviceState;
}

bool ZemvoMessageService::resetNetwork()
{
    emit signalResetNetwork();
    return true;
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
