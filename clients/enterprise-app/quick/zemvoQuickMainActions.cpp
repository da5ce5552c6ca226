// Actions on single messages of the message view: reactions, star, delete
// and recall, jumps to a message, bot buttons, and the sign-in web view. What
// a message says is never logged: its text is the users'.
#include "zemvoQuickMain.h"

#include "ActiveConvoController.h"
#include "ConvoItem.h"
#include "ConvoModelMgr.h"
#include "CreateOneToOneDM.h"
#include "DashboardData.h"
#include "MessageModel.h"
#include "ZemvoDatabaseCacheMessages.h"
#include "ZemvoException.h"
#include "ZemvoQuickLog.h"

#include "ZemvoConvo.h"
#include "ZemvoEditMgr.h"
#include "ZemvoGroupControlMessageAttributes.h"
#include "ZemvoLogger.h"
#include "ZemvoMessage.h"
#include "ZemvoMessageMetadata.h"
#include "ZemvoMsgSubscriber.h"
#include "ZemvoOneToOneMgr.h"
#include "ZemvoReactionList.h"
#include "ZemvoRuntime.h"
#include "ZemvoSecureRoomMgr.h"

#include <QCoreApplication>
#include <QMessageBox>

using ZemvoCore::ZemvoRuntime;

namespace {

QString contentForLog(const QString &text)
{
    return text.isEmpty() ? QString() : QStringLiteral("<redacted>");
}

QString reactionKey(const QString &vGroupID, const QString &msgID)
{
    return vGroupID + QLatin1Char('/') + msgID;
}

} // namespace

// Without its parts the program cannot serve bot buttons: it says so
// before any window shows, and ends.
void zemvoQuickMain::setDirectMessageServices(QObject *oneToOneMgr, QObject *usernameValidator)
{
    delete m_createOneToOneDM;
    m_createOneToOneDM = nullptr;
    try {
        m_createOneToOneDM = new CreateOneToOneDM(m_convoActivator, oneToOneMgr, usernameValidator, this);
    } catch (const ZemvoException &error) {
        delete usernameValidator; // not taken over yet
        QMessageBox::critical(nullptr, tr("Internal error occurred"),
                              tr("Internal error occurred. Unable to start the application"), QMessageBox::Ok);
        qCCritical(lcQuick, "%s", qPrintable(error.message()));
        QCoreApplication::exit(1);
        return;
    }
    connect(m_createOneToOneDM, &CreateOneToOneDM::notifyDesktop, this, &zemvoQuickMain::slotNotifyDesktop);
}

void zemvoQuickMain::setEditMgr(ZemvoCore::ZemvoEditMgr *manager)
{
    m_editMgr = manager;
}

// The window may ask for a vote the user already gave (or took back) on
// another device: the message's reaction list says which way it goes.
// Received reactions need nothing here: the edit manager applies them and
// the message row tells the window through its own change signal.
void zemvoQuickMain::slotSendReactionEdit(QString msgID, QString unicodeID, bool)
{
    const QPointer<ConvoItem> item = m_convoActivator->currentItem();
    ZemvoCore::ZemvoConvo *convo = item ? item->getConvo() : nullptr;
    if (!convo) {
        qCCritical(lcQuick).noquote() << "SEND EDIT MESSAGE REACTION: Invalid convo instance.";
        return;
    }
    ZemvoCore::ZemvoMessage *message = convo->getMessageWithMsgID(msgID);
    ZemvoCore::ZemvoEditMgr *edits = m_editMgr.data();
    if (!message || !edits)
        return;
    const bool added = !(message->reactions && message->reactions->hasSelfVoted(unicodeID));
    connect(edits, &ZemvoCore::ZemvoEditMgr::signalEditSent, this, &zemvoQuickMain::onEditSent,
            Qt::UniqueConnection);
    const QString error = edits->sendReactionStart(convo->vGroupID, msgID, unicodeID, added);
    if (!error.isEmpty()) {
        qCWarning(lcQuick).noquote() << "SEND EDIT MESSAGE REACTION: " + error;
        return;
    }
    ++m_pendingReactions[reactionKey(convo->vGroupID, msgID)];
}

// A reaction of this window went out (or failed): the recipients the send
// checked may have changed what the open conversation asks of the user.
void zemvoQuickMain::onEditSent(const QString &vGroupID, const QString &msgID)
{
    const auto pending = m_pendingReactions.find(reactionKey(vGroupID, msgID));
    if (pending == m_pendingReactions.end())
        return;
    if (--pending.value() == 0)
        m_pendingReactions.erase(pending);
    checkForUnverified();
}

void zemvoQuickMain::setDatabaseQueue(RequestQueue queue)
{
    m_databaseQueue = std::move(queue);
}

// Rooms go through the secure room manager, every other kind through the
// one-to-one manager (the runtime's); null while that manager is not there.
ZemvoMsgSubscriber *zemvoQuickMain::messageManagerFor(ZemvoCore::ZemvoConvo *convo) const
{
    if (!convo)
        return nullptr;
    if (convo->convoType == ZemvoCore::ZemvoConvo::Room)
        return m_secureRoomMgr.data();
    return m_oneToOneMgr.data();
}

void zemvoQuickMain::showConnectionIssue()
{
    showMessageBox(tr("Currently can not connect to server. Please try again at a later time."),
                   tr("Connection Issue"));
}

bool zemvoQuickMain::serverConnected() const
{
    return m_dashboard && m_dashboard->isServerConnected();
}

// The row's spinner (its processing flag, set by QML) stops whenever the
// star cannot go out.
void zemvoQuickMain::slotMessageStarTagMessage(QString vGroupID, QString msgID, int index, bool isStarred)
{
    const QPointer<ConvoItem> item = m_convoModelMgr->findByVGroupId(vGroupID);
    ZemvoCore::ZemvoConvo *convo = item ? item->getConvo() : nullptr;
    MessageModel *messages = item ? item->getMessageModel() : nullptr;
    const auto stopSpinner = [messages, index] {
        if (messages && index >= 0 && index < messages->rowCount())
            messages->setData(messages->index(index), false, MessageModel::ProcessingRole);
    };
    if (!serverConnected()) {
        stopSpinner();
        showConnectionIssue();
        return;
    }
    ZemvoMsgSubscriber *manager = messageManagerFor(convo);
    ZemvoCore::ZemvoMessageAttributes attributes;
    attributes.msgID = msgID;
    attributes.isStarred = isStarred;
    if (manager && manager->messageAttributesStart(convo, {attributes}))
        return;
    stopSpinner();
    showMessageBox(tr("Encountered issue attempting to star message. Please try again."),
                   tr("Could Not Star Message"));
}

void zemvoQuickMain::slotMessageDeleteMessage(QString vGroupID, QString msgID, bool doRecall)
{
    if (!serverConnected()) {
        showConnectionIssue();
        return;
    }
    ZemvoCore::ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(vGroupID);
    if (ZemvoMsgSubscriber *manager = messageManagerFor(convo))
        manager->deleteMessageStart(convo, msgID, doRecall);
}

void zemvoQuickMain::slotGotoMsgId(const QString &msgId, const QString &vgroupId)
{
    gotoStoredMessage(msgId, vgroupId, ZemvoDatabaseCacheMessages::DownToMessage, "gotoMsgId");
}

void zemvoQuickMain::slotGotoHistoryMsgId(const QString &msgId, const QString &vgroupId)
{
    gotoStoredMessage(msgId, vgroupId, ZemvoDatabaseCacheMessages::AllOlder, "gotoHistoryMsgId");
}

// The stored messages down to the target are paged in first; the window
// scrolls only when they were.
void zemvoQuickMain::gotoStoredMessage(const QString &msgId, const QString &vgroupId, int mode,
                                       const char *windowFunction)
{
    auto *request = new ZemvoDatabaseCacheMessages(msgId, vgroupId, mode, 0);
    connect(request, &ZemvoDatabaseCacheMessages::signalRequestCompleted, this,
            [windowFunction](ZemvoDatabaseCacheMessages *done) {
                if (done->apiStatus == 0 && done->result == 1 && mainWindow())
                    invokeMainWindow(windowFunction, {done->msgId});
                done->deleteLater();
            });
    const bool queued = m_databaseQueue ? m_databaseQueue(request) : ZemvoRuntime::makeDatabaseRequest(request, false);
    if (!queued)
        delete request;
}

// A bot button answers with its name, sent as an ordinary message; the
// draft stays as it is.
void zemvoQuickMain::processButtonResponse(QString bname, QString vgroupId)
{
    qCDebug(lcQuick).noquote() << "processButtonResponse(): bname=[" + contentForLog(bname) + "], vgroupID=["
                                      + vgroupId + "]";
    if (vgroupId.isEmpty()) {
        qCDebug(lcQuick).noquote() << "processButtonResponse(): vgroupID is empty";
        return;
    }
    const QPointer<ConvoItem> item = m_convoModelMgr->findByVGroupId(vgroupId);
    if (!item || !item->getConvo()) {
        qCDebug(lcQuick).noquote() << "processButtonResponse(): findByVGroupId(): FAILED";
        return;
    }
    startMessage(bname, item->getConvo(), ZemvoMessageMetadata());
}

void zemvoQuickMain::processBotDMbutton(QString userAlias, QString userHash, int ttl, int bor, QString msgToDM)
{
    qCDebug(lcQuick).noquote() << "ZemvoOneToOneMgr::create1To1ViaButton(): userAlias="
                                      + ZemvoLogger::redacted(userAlias) + ", userHash=" + userHash
                                      + ", msgToDM=" + contentForLog(msgToDM);
    if (!m_createOneToOneDM) {
        slotNotifyDesktop(QtWarningMsg, tr("Unable to create a direct message at this time"),
                          tr("Create Direct Message Error"));
        return;
    }
    m_createOneToOneDM->create1To1ViaButton(userAlias, userHash, ttl, bor, msgToDM);
}

void zemvoQuickMain::slotGotoUrl(QUrl url, QString redirect)
{
    if (mainWindow())
        invokeMainWindow("showWebViewScreen", {url, redirect});
}
