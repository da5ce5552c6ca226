#include "ZemvoNotNowVerificationContext.h"

#include "ZemvoControlLog.h"
#include "ZemvoConvo.h"
#include "ZemvoKeyVerificationMgr.h"
#include "ZemvoTaskService.h"
#include "ZemvoUser.h"
#include "ZemvoUserValidateUpdate.h"

using ZemvoCore::ZemvoUser;

ZemvoNotNowVerificationContext::ZemvoNotNowVerificationContext(ZemvoCore::ZemvoConvo *forConvo, bool manually,
                                                               int requestId)
    : ZemvoRequestContext(ZemvoRequestType::NotnowVerification, requestId)
    , convo(forConvo)
    , manuallyUnverified(manually)
{
    qRegisterMetaType<ZemvoNotNowVerificationContext *>("ZemvoNotNowVerificationContext*");
    localJob = true;
    if (convo) {
        const QList<ZemvoUser *> members = convo->membership().memberSnapshot();
        user = members.value(0);
    }
    keyChanged = user && user->Verified == ZemvoUser::StateKeyChanged;
}

bool ZemvoNotNowVerificationContext::executeJob()
{
    if (m_completed)
        return true;
    switch (step) {
    case ValidateMembers:
        return validateMembers();
    case SendMark:
        return sendMark();
    case ReaddToRooms:
        if (m_manager && user)
            m_manager->readdUserToRooms(user);
        complete();
        return true;
    case Finish:
        complete();
        return true;
    default:
        return false;
    }
}

// The members' keys as the server has them now, so the mark carries the
// current key.
bool ZemvoNotNowVerificationContext::validateMembers()
{
    if (!convo || !user) {
        fail(QStringLiteral("No member to trust."));
        return true;
    }
    auto *validation = new ZemvoUserValidateUpdate(convo->membership().memberSnapshot(), false, true, 0);
    connect(validation, &ZemvoUserValidateUpdate::signalRequestCompleted, this, [this] {
        step = SendMark;
        executeJob();
    });
    ZemvoTaskService *tasks = ZemvoTaskService::instance();
    if (!tasks || !tasks->makeRequest(validation, true, 0)) {
        fail(QStringLiteral("Task Service Not Available."));
        return false;
    }
    return true;
}

// The manager lives on the GUI thread: it is called there, and its answer
// comes back queued to this context's thread.
bool ZemvoNotNowVerificationContext::sendMark()
{
    ZemvoCore::ZemvoKeyVerificationMgr *manager = m_manager.data();
    if (!manager) {
        fail(QStringLiteral("Key verification not available."));
        return true;
    }
    m_managerConnection = connect(manager, &ZemvoCore::ZemvoKeyVerificationMgr::signalRequestCompleted, this,
                                  &ZemvoNotNowVerificationContext::slotVerificationResponse, Qt::QueuedConnection);
    QPointer<ZemvoNotNowVerificationContext> self(this);
    QMetaObject::invokeMethod(manager, [self, manager, target = convo, manually = manuallyUnverified] {
        if (manager->keyVerificationNotNow(target, manually) || !self)
            return;
        // Nothing went out: no answer will come.
        QMetaObject::invokeMethod(self.data(), [self] {
            if (self)
                self->fail(QStringLiteral("The mark could not be sent."));
        });
    });
    return true;
}

void ZemvoNotNowVerificationContext::slotVerificationResponse()
{
    disconnect(m_managerConnection);
    step = keyChanged ? ReaddToRooms : Finish;
    executeJob();
}

void ZemvoNotNowVerificationContext::fail(const QString &text)
{
    if (m_completed)
        return;
    m_completed = true;
    disconnect(m_managerConnection);
    apiStatus = -1;
    result = 0;
    resultText = text;
    qCWarning(lcControl).noquote() << kindName() + ": " + text;
    emit signalRequestCompleted(this);
}

void ZemvoNotNowVerificationContext::complete()
{
    if (m_completed)
        return;
    m_completed = true;
    qCInfo(lcControl).noquote() << kindName() + ": Request succeeded.";
    emit signalRequestCompleted(this);
}

bool ZemvoNotNowVerificationContext::processError()
{
    if (!m_completed) {
        m_completed = true;
        disconnect(m_managerConnection);
        emit signalRequestCompleted(this);
    }
    return true;
}
