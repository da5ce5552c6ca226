// What the user does with messages selected in a conversation: a resend
// to exactly the recipients the message failed for, and an immediate
// local delete.
#include "zemvoMain.h"

#include "DashboardData.h"
#include "ZemvoAppLog.h"
#include "zemvoQuickMain.h"

#include "ZemvoConvo.h"
#include "ZemvoError.h"
#include "ZemvoMessage.h"
#include "ZemvoOutbox.h"
#include "ZemvoRuntime.h"
#include "ZemvoSendContext.h"
#include "ZemvoUser.h"
#include "ZemvoUserList.h"

using ZemvoCore::ZemvoRuntime;

namespace {
QStringList idsOf(const QVariant &msgIds)
{
    return msgIds.toStringList();
}
} // namespace

void zemvoMain::slotResendSelectedMessagesSlot(bool isRoomMsg, QString convoId, QVariant msgIds)
{
    Q_UNUSED(isRoomMsg);
    if (!m_dashboard->isServerConnected()) {
        qCDebug(lcApp).noquote() << "zemvoMain::showServerConnectionError()";
        emit signalError(tr("Currently can not connect to server. Please try again at a later time."));
        if (m_quickMain)
            m_quickMain->showConnectionIssue();
        return;
    }
    ZemvoCore::ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(convoId);
    if (!convo) {
        qCCritical(lcApp).noquote() << "ERROR: ConvoItem is null, cannot resend msg";
        return;
    }
    for (const QString &id : idsOf(msgIds)) {
        if (auto *outbox = dynamic_cast<ZemvoCore::ZemvoOutbox *>(convo->getMessageWithMsgID(id)))
            resendToFailedRecipients(outbox);
    }
}

// The recipients named by the message's errors get it again; their errors
// go, and so do those that name no recipient still known. Errors name a
// recipient by the user list's key.
void zemvoMain::resendToFailedRecipients(ZemvoCore::ZemvoOutbox *outbox)
{
    QStringList failedFor;
    for (ZemvoCore::ZemvoError *error : outbox->getErrors())
        if (!error->userRef().isEmpty() && !failedFor.contains(error->userRef()))
            failedFor.append(error->userRef());
    QList<ZemvoCore::ZemvoUser *> recipients;
    for (const QString &userRef : failedFor) {
        auto *user = dynamic_cast<ZemvoCore::ZemvoUser *>(ZemvoUserList::instance().getItem(userRef));
        if (user) {
            qCDebug(lcApp).noquote() << "zemvoMain::slotResendSelectedMessagesSlot(), userref = " + user->getUserID();
            recipients.append(user);
        }
        outbox->removeErrorsForUser(userRef);
    }
    outbox->removeErrorsForUser(QString());
    auto *context = new ZemvoSendContext(outbox, QString(), nullptr, recipients);
    connect(context, &ZemvoSendContext::signalRequestCompleted, this, &zemvoMain::slotResendDone,
            Qt::QueuedConnection);
    if (!ZemvoRuntime::sendMessage(context, false))
        context->deleteLater();
}

void zemvoMain::slotKillSelectedMessagesSlot(bool isRoomMsg, QString convoId, QVariant msgIds)
{
    Q_UNUSED(isRoomMsg);
    const QStringList ids = idsOf(msgIds);
    qCDebug(lcApp).noquote() << "in delete slot, list size=" + QString::number(ids.size());
    ZemvoCore::ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(convoId);
    if (!convo)
        return;
    for (const QString &id : ids)
        if (ZemvoCore::ZemvoMessage *message = convo->getMessageWithMsgID(id))
            message->deleteMessage(true);
}

void zemvoMain::slotResendDone(ZemvoSendContext *context)
{
    if (context)
        context->deleteLater();
}
