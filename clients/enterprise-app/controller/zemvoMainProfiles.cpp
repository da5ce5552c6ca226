// Background work the controller queues for users and for the account:
// profile fetches, user status requests, the account's device information
// and the start of a video identity check with one user.
#include "zemvoMain.h"

#include "ZemvoAppLog.h"

#include "EnvironmentMgr.h"
#include "ZemvoAccountInfoGetContext.h"
#include "ZemvoContactMan.h"
#include "ZemvoConvoFind.h"
#include "ZemvoGetUserStatusContext.h"
#include "ZemvoKeyVerificationMgr.h"
#include "ZemvoProfileJobContext.h"
#include "ZemvoRuntime.h"
#include "ZemvoSession.h"

using ZemvoCore::ZemvoRuntime;

namespace {
// Asks the server for the listed users whatever their refresh time.
constexpr int kArgIncludeAll = 40;

void markContactsForBackup()
{
    if (ZemvoCore::ZemvoContactMan *contacts = ZemvoCore::ZemvoContactMan::current())
        contacts->setNeedsBackup();
}
} // namespace

void zemvoMain::slotGetProfiles(QList<ZemvoCore::ZemvoUser *> users, bool needsBackup)
{
    // The job takes only the users whose profile may be fetched and counts them.
    auto *job = new ZemvoProfileJobContext(users, needsBackup);
    if (!ZemvoRuntime::makeJob(job, true))
        delete job;
}

void zemvoMain::slotGetProfile(ZemvoCore::ZemvoUser *user)
{
    auto *job = new ZemvoProfileJobContext(user, false);
    if (!ZemvoRuntime::makeJob(job, true))
        delete job;
    markContactsForBackup();
}

void zemvoMain::slotGetUserStatus(QList<ZemvoCore::ZemvoUser *> users)
{
    auto *context = new ZemvoGetUserStatusContext(users, true, 0, false);
    context->setArgument(kArgIncludeAll, true);
    if (!ZemvoRuntime::makeRequest(context, true, 0))
        delete context;
}

void zemvoMain::slotDevInfoStart()
{
    auto *context = new ZemvoAccountInfoGetContext(0);
    connect(context, &ZemvoAccountInfoGetContext::signalRequestCompleted, this, &zemvoMain::slotDevInfoDone,
            Qt::QueuedConnection);
    if (!ZemvoRuntime::makeRequest(context, false, 0))
        delete context;
}

void zemvoMain::slotDevInfoDone(ZemvoAccountInfoGetContext *context)
{
    if (!context)
        return;
    if (context->result == 1 && context->apiStatus == 0)
        m_session = ZemvoCore::ZemvoSession::activeSession().get();
    else
        showError(context->resultText, QString());
    context->deleteLater();
}

void zemvoMain::slotSendVideoId(QString userName)
{
    qCDebug(lcApp).noquote() << "send video ID for" << userName;
    ZemvoConvoFind find;
    find.createIfMissing = true;
    if (EnvironmentMgr *env = ZemvoRuntime::getEnvironmentMgr()) {
        find.ttl = env->maxMessageTTL().toInt();
        find.bor = env->maxMessageBOR().toInt();
    }
    ZemvoCore::ZemvoConvo *convo = find.addUserName(userName) ? find.serviceExecute() : nullptr;
    if (!convo) {
        showError(tr("Could not create convo."), QString());
        return;
    }
    if (ZemvoCore::ZemvoKeyVerificationMgr *verification = ZemvoRuntime::getKeyVerificationMgr())
        verification->keyVerificationRequest(convo);
}
