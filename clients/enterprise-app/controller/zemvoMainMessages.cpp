// Sending a typed message or an edit of one, and its completion.
#include "zemvoMain.h"

#include "AnalyticsManager.h"
#include "ZemvoAppLog.h"
#include "zemvoQuickMain.h"

#include "EnvironmentMgr.h"
#include "ZemvoConvo.h"
#include "ZemvoDBObject.h"
#include "ZemvoMessageBodies.h"
#include "ZemvoMessageTypes.h"
#include "ZemvoOutbox.h"
#include "ZemvoEditMessage.h"
#include "ZemvoBodyContent.h"
#include "ZemvoRuntime.h"
#include "ZemvoSendContext.h"
#include "ZemvoTextContent.h"

using ZemvoCore::ZemvoRuntime;

// The outbox row joins the conversation at once; the completion comes back
// queued, on this thread.
void zemvoMain::slotMessageStart(QString inMsg, ZemvoCore::ZemvoConvo *currentConvo, ZemvoMessageMetadata md)
{
    if (!currentConvo)
        return;
    if (inMsg.size() >= EnvironmentMgr::instance()->maxMessageSize()) {
        showError(tr("Message too long"), QString());
        return;
    }
    if (inMsg.trimmed().isEmpty()) {
        qCDebug(lcApp) << "not sending empty message";
        return;
    }
    QString botCommand;
    ZemvoCore::ZemvoUser *botUser = nullptr;
    if (currentConvo->convoType != ZemvoCore::ZemvoConvo::OneToOne)
        ZemvoSendContext::parseBotCommand(inMsg, botCommand, botUser);
    const QByteArray body =
        ZemvoCore::buildTextMessageBody(ZemvoTextContent::composedText(inMsg), currentConvo, md);
    auto *context = new ZemvoSendContext(md.isEdit ? ZemvoBodyContent::MsgType_Edit : ZemvoBodyContent::MsgType_Text, currentConvo, body, botCommand,
                                         botUser, {}, false);
    connect(context, &ZemvoSendContext::signalRequestCompleted, this, &zemvoMain::slotMessageDone,
            Qt::QueuedConnection);
    if (!ZemvoRuntime::sendMessage(context, false)) {
        qCWarning(lcApp) << "the message service refused the send";
        context->deleteLater();
    }
}

void zemvoMain::slotMessageDone(ZemvoSendContext *context)
{
    if (!context)
        return;
    // A send validates the members again: one may have turned unverified.
    if (m_quickMain)
        m_quickMain->checkForUnverified();
    ZemvoCore::ZemvoOutbox *outbox = context->outbox();
    const bool edit = context->msgType == ZemvoBodyContent::MsgType_Edit;
    if (outbox && outbox->state == ZemvoCore::MsgState_Sent) {
        // The server took the edit: the edited message shows it here too.
        if (edit)
            ZemvoCore::ZemvoEditMessage(outbox).applyText(ZemvoRuntime::getEditMgr());
        context->deleteLater();
        if (m_quickMain)
            m_quickMain->messageDone(outbox);
        if (edit)
            releaseEditRow(outbox);
        return;
    }
    if (edit && m_quickMain) {
        m_quickMain->showNewMessageBox(tr("Please try again later."), tr("Message Edit Failed"), {}, -1, false,
                                       QString());
        if (m_quickMain->analyticsManager())
            m_quickMain->analyticsManager()->addEvent(QStringLiteral("Edit Message Error"));
    }
    if (edit)
        releaseEditRow(outbox);
    context->deleteLater();
}

// An edit's outbox row belongs to no conversation (it is no message of its
// own), so nothing else releases it: it goes with its send, stored row and
// all, sent or not.
void zemvoMain::releaseEditRow(ZemvoCore::ZemvoOutbox *row)
{
    if (!row)
        return;
    row->deleteMessage(true);
    ZemvoDBObject::deferredDelete(row);
}
