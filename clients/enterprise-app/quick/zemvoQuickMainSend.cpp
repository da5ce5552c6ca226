// The front controller's share of sending: the draft of the open
// conversation (or a quick response, or a plain text) turned into the text
// and metadata the application controller sends.
#include "zemvoQuickMain.h"

#include "ActiveConvoController.h"
#include "AnalyticsManager.h"
#include "ConvoItem.h"
#include "EmojiFormatter.h"
#include "MessageUrls.h"
#include "OutgoingText.h"
#include "Settings.h"
#include "ZemvoQuickLog.h"

#include "EnvironmentMgr.h"
#include "ZemvoBodyContent.h"
#include "ZemvoEditMessage.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoDirectory.h"
#include "ZemvoMessage.h"
#include "ZemvoMessageMetadata.h"
#include "ZemvoOutbox.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QMetaObject>

using ZemvoCore::ZemvoConvo;

void zemvoQuickMain::msgEntered()
{
    const QPointer<ConvoItem> item = m_convoActivator->currentItem();
    if (!item)
        return;
    DString draft = m_convoActivator->getDraftMessage();
    sendNewMessage(draft, item->vgroupID());
}

void zemvoQuickMain::sendNewTextMessage(QString textMessage, QString vgroupID)
{
    DString message = DString::fromPlainText(textMessage);
    sendNewMessage(message, vgroupID);
}

void zemvoQuickMain::quickResponseEntered(QString msg)
{
    const QPointer<ConvoItem> item = m_convoActivator->currentItem();
    if (item && item->getConvo())
        startMessage(msg, item->getConvo(), ZemvoMessageMetadata());
}

// A draft that cannot go (too long, its edit target gone) stays in the
// entry with a box that says why; one that went, or that changes nothing,
// is cleared.
void zemvoQuickMain::sendNewMessage(DString &message, QString vgroupID)
{
    ZemvoMessageMetadata metadata;
    const QString replyTo = m_convoActivator->draftReplyToMsgId();
    const QString editOf = replyTo.isEmpty() ? m_convoActivator->draftEditToMsgId() : QString();
    if (!replyTo.isEmpty()) {
        metadata.replyToMessageId = replyTo;
    } else if (!editOf.isEmpty()) {
        metadata.setEditMessageId(editOf);
        m_analytics->addEvent(QStringLiteral("Send Edit Message"));
    }
    const OutgoingText outgoing(message);
    addMentions(outgoing, metadata);
    for (const QString &emoji : outgoing.emoji())
        m_emojiFormatter->addRecentlyUsedEmoji(emoji);
    addLinks(outgoing.text(), metadata);

    ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(vgroupID);
    if (!convo)
        return;
    if (outgoing.text().size() >= EnvironmentMgr::instance()->maxMessageSize()) {
        showMessageBox(tr("This message is too long to send."), QString());
        return;
    }
    if (!editOf.isEmpty()) {
        ZemvoCore::ZemvoMessage *original = convo->getMessageWithMsgID(editOf);
        if (!original) {
            qCCritical(lcQuick).noquote()
                << "EDIT MESSAGE: Aborting edit, cannot access original message for edit, msgId = " << editOf;
            showMessageBox(tr("The message you are editing is no longer available."), QString());
            return;
        }
        if (original->bodyText != outgoing.text())
            startMessage(outgoing.text(), convo, metadata);
    } else {
        startMessage(outgoing.text(), convo, metadata);
    }
    m_convoActivator->clearDraftMessage();
}

void zemvoQuickMain::addMentions(const OutgoingText &outgoing, ZemvoMessageMetadata &metadata) const
{
    for (const OutgoingText::Mention &mention : outgoing.mentions()) {
        ZemvoCore::ZemvoUser *user = mention.isAll ? nullptr : ZemvoCore::getUserWithUserIDOrName(mention.userId);
        if (mention.isAll || user)
            metadata.addMention({user, mention.start, mention.end, false, mention.isAll});
    }
}

void zemvoQuickMain::addLinks(const QString &text, ZemvoMessageMetadata &metadata) const
{
    if (!EnvironmentMgr::instance()->allowLinkPreview() || !m_settings || !m_settings->linkPreviewsEnabled())
        return;
    QList<ZemvoMessageLink> links;
    for (const QString &url : extractMessageUrls(text)) {
        ZemvoMessageLink link;
        link.url = url;
        links.append(link);
    }
    metadata.setLinks(links);
}

void zemvoQuickMain::startMessage(const QString &text, ZemvoConvo *convo, const ZemvoMessageMetadata &metadata)
{
    QMetaObject::invokeMethod(m_mainController, "slotMessageStart", Qt::DirectConnection, Q_ARG(QString, text),
                              Q_ARG(ZemvoCore::ZemvoConvo *, convo), Q_ARG(ZemvoMessageMetadata, metadata));
}

// Link previews of sent messages come with the link-preview helper; the
// emoji of the message move to the front of the recent ones.
void zemvoQuickMain::messageDone(ZemvoCore::ZemvoOutbox *outbox)
{
    markEditedMessage(outbox);
    makeLinkPreviews(outbox);
    m_emojiFormatter->commitRecentlyUsedEmojis();
}

// A sent edit marks the message it changed as edited.
void zemvoQuickMain::markEditedMessage(ZemvoCore::ZemvoOutbox *outbox)
{
    if (!outbox || outbox->type != ZemvoBodyContent::MsgType_Edit)
        return;
    ZemvoCore::ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(outbox->vGroupID);
    const ZemvoCore::ZemvoEditMessage edit(outbox);
    ZemvoCore::ZemvoMessage *edited = convo ? convo->getMessageWithMsgID(edit.messageID()) : nullptr;
    if (edited)
        edited->metadata.isEdit = true;
}
