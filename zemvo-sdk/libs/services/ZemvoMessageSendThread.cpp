/*
 * Carries each message through a chain of slots: admission, validation of its recipients, encoding
 * for their devices, posting and the handling of the reply. The context is the thread that runs
 * through it all, since send state, result, texts and excluded recipients are kept on it rather
 * than in the worker. slotMessageSendRequest() hands it to the task service, its completion signal
 * brings it back for the recipients to be sorted, and sendValidatedMessage() then either passes it
 * to the push channel or posts it. Login has to come first: it builds the connection and raises
 * m_loginState, which the admission, dispatch and reply steps each check again.
 */
#include "ZemvoMessageSendThread.h"

#include "EnvironmentMgr.h"
#include "WindowsPowerEventFilter.h"
#include "ZemvoAPICodeStrings.h"
#include "ZemvoApp.h"
#include "ZemvoAppContext.h"
#include "ZemvoBodyContent.h"
#include "ZemvoComposeCtx.h"
#include "ZemvoConvo.h"
#include "ZemvoHttpRequest.h"
#include "ZemvoMessageWorkerHost.h"
#include "ZemvoMessageTypes.h"
#include "ZemvoNAM.h"
#include "ZemvoOutbox.h"
#include "ZemvoPinnedPoster.h"
#include "ZemvoRecipientNodes.h"
#include "ZemvoReplyTimeout.h"
#include "ZemvoRequestContext.h"
#include "ZemvoSendContext.h"
#include "ZemvoServicesLog.h"
#include "ZemvoTaskScheduling.h"
#include "ZemvoTaskService.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QMetaEnum>
#include <QNetworkReply>
#include <QReadLocker>
#include <QSet>
#include <QWriteLocker>

using namespace ZemvoCore;

namespace {

const QString kSleepText = QStringLiteral("Preemption of message send because of host sleep.");
const QString kNoNetworkText = QStringLiteral("Could not complete request. No Network Connectivity.");

// A value the enum has no key for gives a null key and so an empty string; the log line then
// simply ends after "ERROR=".
QString errorName(QNetworkReply::NetworkError error)
{
    return QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error));
}

// For these three message types addValidatedRecipients() sets a user's devices from verified 2
// back to 0.
bool resetsVerifiedDevices(int type)
{
    return type == ZemvoBodyContent::MsgType_KeyVerification || type == ZemvoBodyContent::MsgType_Ctrl_RecoveryRequest || type == ZemvoBodyContent::MsgType_Ctrl_RecoveryResponse;
}

} // namespace

// No QObject parent is taken, because Qt refuses to move an object with a parent to another
// thread.
ZemvoMessageSendThread::ZemvoMessageSendThread(ZemvoMessageWorkerHost *host)
    : m_host(host)
    , m_poster(this, QStringLiteral("SEND"))
{
}

ZemvoMessageSendThread::~ZemvoMessageSendThread()
{
    qCInfo(lcServices, "MESSAGE SEND: Worker Destroyed.");
}

// Does nothing while already logged in, but runs again after a logout, when the state is 2. The
// host is called with m_lock held, so nothing it does there may wait for another thread that needs
// this lock.
void ZemvoMessageSendThread::slotLogin()
{
    QWriteLocker locker(&m_lock);
    if (m_loginState == 1)
        return;
    // The connection is set up before the state becomes 1, so a send that passes the login check
    // finds an access manager.
    slotResetNetwork();
    EnvironmentMgr *environment = EnvironmentMgr::instance();
    if (environment && environment->isComplianceConfigValid()) {
        // A bot that cannot be set up is only announced; the login still goes through.
        if (!configureComplianceBot(environment->complianceBotName(), environment->complianceBotKey(),
                                    environment->complianceBotUname()))
            emit signalComplianceFailure();
    } else {
        qCInfo(lcServices, "MESSAGE ENTERPRISE: Bot Disabled.");
    }
    m_loginState = 1;
    qCInfo(lcServices).noquote() << "MESSAGE SEND: " + ZemvoRequestContext::loginStateName(1) + ".";
    m_host->updateServiceState(ZemvoMessageWorkerHost::SendWorker, 1, 1);
}

// Only a logged-in worker can log out, so an early or repeated call neither clears downloads nor
// reports to the host again. The poster and the pending sends are left as they are here; the next
// login deals with them through slotResetNetwork().
void ZemvoMessageSendThread::slotLogout(int reason)
{
    QWriteLocker locker(&m_lock);
    if (m_loginState != 1)
        return;
    // As the download and commit workers do: no download waits past the
    // session for whichever worker logs out first.
    m_host->clearPendingDownloads();
    // Request ids count per session: the first send after the next login is number 1 again.
    m_nextRequestId = 1;
    m_loginState = 2;
    qCInfo(lcServices).noquote() << "MESSAGE SEND: " + ZemvoRequestContext::loginStateName(2) + ".";
    m_host->updateServiceState(ZemvoMessageWorkerHost::SendWorker, 2, reason);
}

// Also called from slotLogin() with the write lock held, and takes no lock itself. The old
// connection goes first, then the sends still pending on it, and only then is the new one built,
// so no earlier send is left in the list beside the new connection.
void ZemvoMessageSendThread::slotResetNetwork()
{
    m_poster.dropNetwork();
    ZemvoSendContext::clearPendingSendRequests();
    ZemvoNAM *manager = m_poster.resetNetwork(QUrl(ZemvoAppContext::postMessageURL()));
    // The connection belongs to the manager just returned, so it has to be made at every reset.
    // Being queued, it runs the slot from the event loop, after postMessage() has finished setting
    // up the context.
    connect(manager, &QNetworkAccessManager::finished, this, &ZemvoMessageSendThread::slotMessageSendPostResponse,
            Qt::QueuedConnection);
}

// Admits a send or completes it at once with NetworkFailure. In this chain reportCompleted() is
// the last use of a context, since its receiver may dispose of it; anything emitted afterwards
// must not touch it.
void ZemvoMessageSendThread::slotMessageSendRequest(ZemvoSendContext *context)
{
    if (!context)
        return;
    QWriteLocker locker(&m_lock);
    const bool network = ZemvoTaskScheduling::isNetworkAvailable();
    if (m_loginState == 1 && network) {
        if (WindowsPowerEventFilter::isHostAsleep()) {
            qCWarning(lcServices).noquote() << "MESSAGE SEND: " + kSleepText.left(1).toLower() + kSleepText.mid(1);
            context->setFailed(NetworkFailure, kSleepText, -1);
            context->reportCompleted();
            return;
        }
        ZemvoTaskService *tasks = ZemvoTaskService::instance();
        if (!tasks) {
            qCCritical(lcServices, "MESSAGE SEND: no task service to validate the recipients.");
            context->setFailed(NetworkFailure, QString(), -1);
            context->reportCompleted();
            return;
        }
        context->requestId = m_nextRequestId++;
        // The early failures above never enter the pending list. From here on a network reset can
        // clear this send. The connection below is unique, so a context sent a second time is not
        // handled twice.
        ZemvoSendContext::addPendingSendRequest(context);
        // Automatic: the validation completes on the context's thread and
        // reaches this worker queued.
        connect(context, &ZemvoUserValidateUpdate::signalRequestCompleted, this,
                &ZemvoMessageSendThread::slotMessageSendValidationResponse, Qt::UniqueConnection);
        context->setSendState(1, true);
        // The caller's choice is kept aside during validation and put back in
        // slotMessageSendValidationResponse(), so it governs the end of the whole send and not the
        // end of its first step.
        context->deleteWhenSent = context->autoDelete;
        // Started last, because the completion signal must find its connection and the saved flag
        // in place.
        tasks->makeRequest(context, false, 0);
        return;
    }
    // Tested before the login state is reported: a worker both offline and logged out gives the
    // network failure.
    if (!network) {
        qCWarning(lcServices).noquote() << "MESSAGE SEND: " + kNoNetworkText;
        context->setFailed(NetworkFailure, kNoNetworkText, -1);
        context->reportCompleted();
        emit signalNetworkStatus(false);
        return;
    }
    qCCritical(lcServices, "MESSAGE SEND: Send called but service not logged in!");
    context->setFailed(NetworkFailure, QStringLiteral("Send failed, service not yet logged in."), -1);
    context->reportCompleted();
}

// The signal is declared by the base class, hence the cast. Validation counts as passed only with
// apiStatus 0 and result 1 together; after that, result is reused for the outcome of the send
// itself.
void ZemvoMessageSendThread::slotMessageSendValidationResponse(ZemvoUserValidateUpdate *validationContext)
{
    auto *context = qobject_cast<ZemvoSendContext *>(validationContext);
    if (!context)
        return;
    context->autoDelete = context->deleteWhenSent;
    // Later failures assign this text instead of appending to it, so with several failed
    // recipients the last one's text stands. The errors of each are kept by
    // recordRecipientError().
    context->resultText.clear();
    if (context->apiStatus != 0 || context->result != 1) {
        qCWarning(lcServices).noquote() << "MESSAGE SEND: User Validation Failure ( Id:"
                                               + QString::number(context->requestId) + ")";
        context->recordSendError(context->apiStatus, tr("Validation service failed"));
        // 3: the account is suspended, 4: this device is.
        if (context->apiStatus == 3 || context->apiStatus == 4)
            emit signalSuspendedAccount(context->apiStatus == 4);
        context->setSendState(5, true);
        context->reportCompleted();
        return;
    }
    // On false the context has already been completed and must not be touched again.
    if (!addValidatedRecipients(context))
        return;
    // Has to precede recordExcludedRecipients(), or the unanswered users would be missing from the
    // record.
    excludeUnansweredUsers(context);
    context->recordExcludedRecipients();
    if (!reachesAnotherUser(context)) {
        qCCritical(lcServices, "MESSAGE SEND: (1-TO-1) Unable to send message to participant, aborting send.");
        context->setSendState(5, true);
        context->result = -1;
        context->reportCompleted();
        return;
    }
    // A control message goes on even with no recipients; sendValidatedMessage() then marks it sent
    // without posting.
    if (!context->compose->recipients().isEmpty() || context->messageClass() == MsgClass_Control) {
        context->setSendState(2, true);
        context->result = 1;
        sendValidatedMessage(context);
        return;
    }
    ZemvoConvo *convo = context->convo;
    // A room or group with an empty member list has nobody to miss the message, so it counts as
    // sent. If members are listed but none made it into the encoding, the send ends in state 5
    // below.
    if (convo && convo->convoType != ZemvoConvo::OneToOne && convo->membership().memberSnapshot().isEmpty()) {
        context->markSent();
        context->reportCompleted();
        return;
    }
    context->setSendState(5, true);
    context->reportCompleted();
}

// Adds each validated user's devices to the encoding; false when the send
// ended here (a one-to-one peer without devices).
bool ZemvoMessageSendThread::addValidatedRecipients(ZemvoSendContext *context)
{
    ZemvoConvo *convo = context->convo;
    // A missing conversation is treated as one-to-one. The member check further down may therefore
    // use convo without a null test, as it applies to rooms only.
    const int convoType = convo ? convo->convoType : ZemvoConvo::OneToOne;
    // Loops over a copy because deleteNodesForUser() below works on the context's nodes during the
    // loop. The copy holds only pointers, so neither nodes nor user is used after that call.
    for (ZemvoRecipientNodes *nodes : QList<ZemvoRecipientNodes *>(context->userNodes)) {
        ZemvoUser *user = nodes ? nodes->user() : nullptr;
        if (!user)
            continue;
        const QString hash = user->getServerIDHash();
        const QString userId = user->getUserID();
        // Done before the result code is looked at, so it also applies to a user who is then
        // excluded.
        if (resetsVerifiedDevices(context->msgType)) {
            for (ZemvoApp *app : context->resultsForUser(hash)) {
                if (app->verified == 2)
                    app->verified = 0;
            }
        }
        if (nodes->resultCode() != 0) {
            const int code = nodes->resultCode();
            // Codes 2, 66 and 67 are reported as they are and others become 2: 66 stays 66, while
            // 5 is reported as 2.
            const int reported = (code == 2 || code == 66 || code == 67) ? code : 2;
            const QString text = ZemvoAPICodeStrings::stringForCode(reported, userId);
            context->resultText = QStringLiteral("\n") + text + QStringLiteral(" User = ") + userId;
            context->recordRecipientError(reported, text, user);
            context->addExcludedRecipient(user);
            continue;
        }
        // In a room, ordinary messages and the control message that modifies members need the
        // recipient's member signing key. Other control messages pass without it, and so does the
        // compliance bot.
        const bool checksMember = convoType == ZemvoConvo::Room
                                  && (context->msgType == ZemvoBodyContent::MsgType_Ctrl_ModifyRoomMembers || context->messageClass() != MsgClass_Control);
        const bool isComplianceBot = complianceBotUser && complianceBotUser->getServerIDHash() == hash;
        if (checksMember && !isComplianceBot && !convo->hasMemberSigningKey(user)) {
            qCWarning(lcServices).noquote() << "MESSAGE SEND: Member Verify Failure, " + userId;
            convo->resetMemberSigningKey(user);
            qCWarning(lcServices, "MESSAGE SEND: skipping user");
            context->addExcludedRecipient(user);
            continue;
        }
        QList<ZemvoApp *> apps = context->resultsForUser(hash);
        // The sender's own copy goes to its other devices; a user whose only
        // device is this one has none, and that is no reason to fail.
        if (apps.isEmpty() && user->isSelf())
            continue;
        if (apps.isEmpty())
            qCCritical(lcServices, "ERROR: Validator apps length is 0!");
        // A send limited to certain devices replaces the full list here, after the check for the
        // sender's own devices was made on the full one.
        if (!context->sendToApps.isEmpty())
            apps = context->appsForRecipient(user);
        // Result 1 means the user was added; with any other the user is excluded. Only -34 can end
        // the send inside this loop. Other codes are recorded as -2 and the loop goes on, leaving
        // it to reachesAnotherUser() to stop a one-to-one message that lost its peer.
        const int code = context->compose->addRecipient(user, apps);
        if (code == 1)
            continue;
        qCDebug(lcServices).noquote() << "MESSAGE SEND: " + userId + ": ZemvoComposeCtx::addRecipient() returned "
                                             + QString::number(code);
        context->addExcludedRecipient(user);
        if (code != -34) {
            const QString text = ZemvoAPICodeStrings::stringForCode(-2, tr("uploading your message"));
            qCCritical(lcServices).noquote() << "MESSAGE SEND: Failed, " + text;
            context->resultText = QStringLiteral("\n") + text;
            context->recordRecipientError(-2, text, user);
            continue;
        }
        const QString text = ZemvoAPICodeStrings::stringForCode(-34, userId);
        context->recordRecipientError(-34, text, user);
        context->resultText = QStringLiteral("\n") + text;
        // Rooms and groups carry on without this user, whose nodes are dropped.
        if (convoType == ZemvoConvo::Room || convoType == ZemvoConvo::Group) {
            context->deleteNodesForUser(user);
            continue;
        }
        if (context->msgType == ZemvoBodyContent::MsgType_KeyVerification)
            continue;
        qCCritical(lcServices, "MESSAGE SEND: (1-TO-1) Unable to send message to participant, aborting send.");
        // The caller returns at once on false and never reaches its own call, so the exclusions
        // are recorded here.
        context->recordExcludedRecipients();
        context->setSendState(5, true);
        context->result = -34;
        context->reportCompleted();
        return false;
    }
    return true;
}

// A user the validation answered nothing for (the server does not know the
// name) is not sent to, like one it answered with an error.
void ZemvoMessageSendThread::excludeUnansweredUsers(ZemvoSendContext *context)
{
    // Users are compared by pointer. One answered with an error counts as answered too, so it is
    // not reported twice. With users A, B and the sender, and nodes for A alone, B is excluded
    // with code 2 and the sender is passed over.
    QSet<ZemvoUser *> answered;
    for (ZemvoRecipientNodes *nodes : qAsConst(context->userNodes)) {
        if (nodes && nodes->user())
            answered.insert(nodes->user());
    }
    for (ZemvoUser *user : qAsConst(context->users)) {
        if (!user || user->isSelf() || answered.contains(user))
            continue;
        const QString text = ZemvoAPICodeStrings::stringForCode(2, user->getUserID());
        context->resultText = QStringLiteral("\n") + text + QStringLiteral(" User = ") + user->getUserID();
        context->recordRecipientError(2, text, user);
        context->addExcludedRecipient(user);
    }
}

// A send addressed to the sender alone (a call's silent ring to the user's
// other devices) is meant to reach nobody else.
bool ZemvoMessageSendThread::isForOwnDevices(const ZemvoSendContext *context)
{
    // An empty list means no explicit address was given. Without this test the loop would find no
    // objection and an ordinary message would pass as one for the sender's own devices.
    if (context->explicitRecipients.isEmpty())
        return false;
    for (ZemvoUser *user : context->explicitRecipients) {
        if (!user || !user->isSelf())
            return false;
    }
    return true;
}

// A one-to-one message that would reach none but the sender's own devices
// has failed, whatever reached them: only a control or key-verification
// message, or one addressed to the sender alone, may go on without the
// other party.
bool ZemvoMessageSendThread::reachesAnotherUser(ZemvoSendContext *context) const
{
    const ZemvoConvo *convo = context->convo;
    // A send without a conversation passes here, although addValidatedRecipients() treats it as
    // one-to-one.
    if (!convo || convo->convoType != ZemvoConvo::OneToOne || context->messageClass() == MsgClass_Control
        || context->msgType == ZemvoBodyContent::MsgType_KeyVerification || isForOwnDevices(context))
        return true;
    // Looks at who was really added to the encoding, not at who was asked for: the sender alone,
    // or nobody, gives false, and one other user is enough for true.
    for (ZemvoUser *user : context->compose->recipients()) {
        if (user && !user->isSelf())
            return true;
    }
    return false;
}

void ZemvoMessageSendThread::sendValidatedMessage(ZemvoSendContext *context)
{
    const QString kind = context->kindName();
    const bool network = ZemvoTaskScheduling::isNetworkAvailable();
    // Login, network and sleep are checked again because they may have changed while the
    // validation was running.
    if (m_loginState != 1 || !network) {
        if (network)
            return; // stays pending until the next network reset completes it
        qCWarning(lcServices).noquote() << kind + ": could not complete request. No Network Connectivity.";
        context->setFailed(NetworkFailure, QString(), -1);
        context->reportCompleted();
        emit signalNetworkStatus(false);
        return;
    }
    if (WindowsPowerEventFilter::isHostAsleep()) {
        qCWarning(lcServices).noquote() << kind + ": preemption of message send because of host sleep.";
        context->setFailed(NetworkFailure, kSleepText, -1);
        context->reportCompleted();
        return;
    }
    // Must come before both ways of sending, so that neither gets a control message without
    // recipients.
    if (context->messageClass() == MsgClass_Control && context->compose->recipients().isEmpty()) {
        qCWarning(lcServices).noquote() << kind + ": send succeeded, although sending to no other recipients.";
        context->markSent();
        context->reportCompleted();
        return;
    }
    EnvironmentMgr *environment = EnvironmentMgr::instance();
    if (environment && environment->msgUploadV2Enabled()) {
        // Taken off the pending list before the hand-over, so a later network reset here does not
        // clear a send that now belongs to the push channel.
        ZemvoSendContext::removePendingSendRequest(context);
        if (context->prepareSwitchboardSend())
            emit signalMessageSendSwitchboard(context);
        else
            context->reportCompleted();
        return;
    }
    postMessage(context);
}

void ZemvoMessageSendThread::postMessage(ZemvoSendContext *context)
{
    ZemvoHttpRequest *body = context->makeRequest();
    // There is no access manager before the first network reset. The body may exist in that case,
    // so it is deleted and the context's pointer to it cleared; deleting a null body does nothing.
    if (!body || !m_poster.accessManager()) {
        delete body;
        context->httpRequest = nullptr;
        qCCritical(lcServices).noquote() << context->kindName() + ": Could not create http request (MESSAGE SEND).";
        context->setFailed(NetworkFailure, QStringLiteral("Could not create http request (MESSAGE SEND)."), -1);
        context->reportCompleted();
        return;
    }
    QNetworkReply *reply = m_poster.post(context, body);
    // A timeout of 0 means no timer, and slotMessageSendPostResponse() accordingly tests for one
    // before stopping it.
    if (context->timeoutMs != 0)
        context->replyTimeout = ZemvoReplyTimeout::set(reply, context->timeoutMs);
    context->setSendState(3, true);
    // Set before the body is attached to the reply. Qt reads the body while the request is
    // running, so it must live until the reply has finished.
    context->setReply(reply);
    context->attachBodyToReply();
}

void ZemvoMessageSendThread::slotMessageSendPostResponse(QNetworkReply *reply)
{
    if (m_loginState != 1) {
        if (reply) {
            qCWarning(lcServices, "MESSAGE SEND: Error, already logged off.");
            reply->deleteLater();
        }
        return;
    }
    if (!reply) {
        qCCritical(lcServices, "MESSAGE SEND: Error, Invalid network reply.");
        return;
    }
    // Qt tracks the originating object weakly: if the context was destroyed while the request was
    // running, this is null and only the reply is left to release.
    auto *context = qobject_cast<ZemvoSendContext *>(reply->request().originatingObject());
    if (!context) {
        qCCritical(lcServices, "MESSAGE SEND: Error, No request context assigned to network request/reply");
        reply->deleteLater();
        return;
    }
    // The timer is stopped and forgotten first, so it cannot fire for a reply already being
    // handled.
    if (context->replyTimeout) {
        context->replyTimeout->stop();
        context->replyTimeout->deleteLater();
        context->replyTimeout = nullptr;
    }
    if (context->requestType == ZemvoRequestType::MessageSend) {
        // A reply that rode on an earlier connection saw no encrypted
        // signal: its chain is checked here.
        const bool refused = m_poster.refusedAtFinish(context, reply);
        // A refused connection overrides the reply's own error. Even a reply that reports NoError
        // then takes the last branch, and its content is never read.
        const QNetworkReply::NetworkError error = refused ? QNetworkReply::SslHandshakeFailedError : reply->error();
        // Becomes 0 when no HTTP status was received, as after a failed connection.
        context->httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (error == QNetworkReply::NoError) {
            context->readReply();
            context->processResponse();
            emit signalNetworkStatus(true);
        } else if (error == QNetworkReply::TimeoutError || error == QNetworkReply::OperationCanceledError) {
            // The reply is released at the end of this slot, so the context lets go of it before
            // the failure is reported. Unlike the other two outcomes, a timeout or cancellation
            // emits no network status.
            context->setReply(nullptr);
            context->networkError = int(error);
            qCWarning(lcServices).noquote() << "MESSAGE SEND: Timeout for send request("
                                                   + QString::number(context->requestId) + ")";
            context->setFailed(NetworkFailure, QStringLiteral("Failure, network timeout error."), -1);
            context->reportCompleted();
        } else {
            // Covers the remaining errors, including HTTP error statuses, which Qt reports as
            // reply errors, and the refusal above. All of them announce the network as not
            // connected.
            context->setReply(nullptr);
            context->networkError = int(error);
            qCWarning(lcServices).noquote() << "MESSAGE SEND: Error for request(" + QString::number(context->requestId)
                                                   + "), ERROR=" + errorName(error);
            context->setFailed(NetworkFailure, QString(), -1);
            context->reportCompleted();
            emit signalNetworkStatus(false);
        }
    }
    // Reached by every request type, and deferred because the reply must outlive the handling
    // above.
    reply->deleteLater();
}
