#include "ZemvoOneToOneMgr.h"

#include "ZemvoBodyContent.h"
#include "ZemvoControlLog.h"
#include "ZemvoControlMessageFactory.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoFind.h"
#include "ZemvoConvoList.h"
#include "ZemvoGetUserStatusContext.h"
#include "ZemvoGroupControlDeleteMessage.h"
#include "ZemvoGroupControlDeleteSecureRoom.h"
#include "ZemvoGroupControlMessageAttributes.h"
#include "ZemvoGroupControlModifyPrivateProperty.h"
#include "ZemvoLogger.h"
#include "ZemvoMessage.h"
#include "ZemvoMessageTypes.h"
#include "ZemvoRecipientNodes.h"
#include "ZemvoRoomExit.h"
#include "ZemvoSendContext.h"
#include "ZemvoTaskService.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserValidateUpdate.h"

#include <QDate>
#include <QLocale>

#include <memory>

namespace ZemvoCore {

namespace {

// The server's verdict on a user whose app is too old to talk to.
constexpr int kUserNeedsUpgrade = 51;
constexpr int kRequestUserStatus = 63;

bool isSelf(ZemvoUser *user)
{
    ZemvoUser *self = getSelfUser();
    return user && self && (user == self || user->userIDHash == self->userIDHash);
}

// A one-to-one conversation's changes go to the user's own devices only.
QList<ZemvoUser *> ownDevicesOnly()
{
    return {getSelfUser()};
}

// Part of the conversation list's backup: the next backup round sends it.
void startConvoBackup()
{
    ZemvoConvo::convoBackupNeeded.store(true);
}

} // namespace

ZemvoOneToOneMgr::ZemvoOneToOneMgr(QObject *parent)
    : ZemvoMsgSubscriber(parent)
{
    qRegisterMetaType<ZemvoUserValidateUpdate *>("ZemvoUserValidateUpdate*");
    qCInfo(lcControl, "ONE-TO-ONE MANAGER: Started.");
}

ZemvoOneToOneMgr::~ZemvoOneToOneMgr()
{
    qCInfo(lcControl, "ONE-TO-ONE MANAGER: Shutdown.");
}

bool ZemvoOneToOneMgr::handlesMessageType(int convoKind, int messageType, bool)
{
    if (convoKind != OneToOne)
        return false;
    switch (messageType) {
    case ZemvoBodyContent::MsgType_Ctrl_DeleteRoom:
    case ZemvoBodyContent::MsgType_Ctrl_HistoryRequest:
    case ZemvoBodyContent::MsgType_Ctrl_HistoryResponse:
    case ZemvoBodyContent::MsgType_Ctrl_DeleteMessage:
    case ZemvoBodyContent::MsgType_Ctrl_MessageAttributesMsg:
    case ZemvoBodyContent::MsgType_Ctrl_MessageAttribsSyncReq:
    case ZemvoBodyContent::MsgType_Ctrl_ModifyPrivateProperty:
        return true;
    }
    return false;
}

// ---- creation ----

void ZemvoOneToOneMgr::createOneToOne(QString member, int ttl, int bor)
{
    ZemvoUser *user = getUserWithUserID(member);
    if (!user) {
        emit signalCreationFailure(tr("Error finding user record for %1").arg(member));
        return;
    }
    auto *context = new ZemvoUserValidateUpdate({user}, false, false, 0);
    context->setArgument(ArgTTL, ttl);
    context->setArgument(ArgBOR, bor);
    context->setArgument(ArgMember, member);
    connect(context, &ZemvoUserValidateUpdate::signalRequestCompleted, this,
            &ZemvoOneToOneMgr::slotCreateOneToOneUserCheckComplete, Qt::QueuedConnection);
    ZemvoTaskService *tasks = ZemvoTaskService::instance();
    if (!tasks || !tasks->makeRequest(context, false, 0)) {
        context->deleteLater();
        emit signalCreationFailure(tr("Error verifying %1").arg(member));
    }
}

QString ZemvoOneToOneMgr::validationFailure(ZemvoUserValidateUpdate *context, const QString &member) const
{
    if (!context || context->result != 1 || context->apiStatus != 0)
        return tr("Error verifying %1").arg(member);
    if (context->userNodes.isEmpty())
        return tr("Error verifying %1!").arg(member);
    ZemvoRecipientNodes *first = context->userNodes.first();
    const int code = first->resultCode();
    if (code == 0)
        return QString();
    ZemvoUser *user = first->user();
    const QString userId = user ? user->getUserID() : member;
    qCDebug(lcControl).noquote() << "Error adding user: errorcode=" + QString::number(code)
                                        + ", user=" + ZemvoLogger::redacted(userId);
    if (code == kUserNeedsUpgrade)
        return tr("%1 needs to upgrade their Zemvo Me app for you to communicate with them.").arg(userId);
    return tr("Error verifying %1").arg(userId);
}

void ZemvoOneToOneMgr::slotCreateOneToOneUserCheckComplete(ZemvoUserValidateUpdate *context)
{
    const QString member = context ? context->getArgument(ArgMember).toString() : QString();
    const QString failure = validationFailure(context, member);
    if (!failure.isEmpty()) {
        emit signalCreationFailure(failure);
    } else if (ZemvoUser *user = getUserWithUserID(member)) {
        if (!openOneToOne(user, context->getArgument(ArgTTL).toInt(), context->getArgument(ArgBOR).toInt()))
            emit signalCreationFailure(tr("CREATE ONE-TO-ONE: Error, could not create convo."));
    } else {
        emit signalCreationFailure(tr("Error finding user record for %1").arg(member));
    }
    if (context)
        context->deleteLater();
}

ZemvoConvo *ZemvoOneToOneMgr::openOneToOne(ZemvoUser *user, int ttl, int bor)
{
    if (!user)
        return nullptr;
    ZemvoConvoFind find;
    find.createIfMissing = true;
    find.convoType = ZemvoConvo::OneToOne;
    find.ttl = ttl;
    find.bor = bor;
    find.addUserName(user->getUserID());
    qCDebug(lcControl, "CREATE ONE-TO-ONE: Start");
    ZemvoConvo *convo = find.serviceExecute();
    if (!convo)
        return nullptr;
    const QList<ZemvoUser *> users = find.resolvedUsers();
    if (ZemvoTaskService *tasks = ZemvoTaskService::instance())
        tasks->makeRequest(new ZemvoGetUserStatusContext(users, true, kRequestUserStatus, false), true, 0);
    // Asking again for a conversation that exists must not rewrite who
    // started it and when.
    if (!convo->createdBy) {
        convo->createdBy = getSelfUser();
        convo->saveAndNotifyChanged();
    }
    if (convo->createdDate.isEmpty()) {
        convo->createdDate = QLocale::c().toString(QDate::currentDate(), QStringLiteral("ddd, MMM d, yyyy"));
        convo->saveAndNotifyChanged();
    }
    qCDebug(lcControl).noquote() << "\nCONVO MEMBER    : " + ZemvoLogger::redacted(user->getUserID())
                                 << "\nCONVO VGROUP-ID : " + convo->vGroupID << "\nCREATE ONE-TO-ONE: Done";
    for (ZemvoUser *member : users)
        convo->addMember(member);
    emit oneToOneCreated(convo->vGroupID);
    return convo;
}

// ---- deletion ----

// Groups are the secure room manager's: left while others are in them,
// deleted once empty. Rooms are never deleted from here.
void ZemvoOneToOneMgr::deleteOneToOneStart(QString vGroupID)
{
    ZemvoConvo *convo = getConvoWithVGroupID(vGroupID);
    if (!convo)
        return;
    if (convo->convoType == ZemvoConvo::OneToOne) {
        deleteOneToOneStart(convo);
    } else if (convo->convoType == ZemvoConvo::Group && m_roomExit) {
        if (convo->membership().memberSnapshot().isEmpty())
            m_roomExit->deleteRoomStart(vGroupID);
        else
            m_roomExit->leaveRoomStart(vGroupID);
    }
}

void ZemvoOneToOneMgr::deleteOneToOneStart(ZemvoConvo *convo)
{
    if (!convo)
        return;
    qCDebug(lcControl, "DELETE ONE-TO-ONE: Start");
    const QByteArray body = ZemvoGroupControlDeleteSecureRoom(convo).serialize();
    if (body.isEmpty())
        return;
    auto *context = new ZemvoSendContext(ZemvoBodyContent::MsgType_Ctrl_DeleteRoom, convo, body, QString(), nullptr, ownDevicesOnly(), false);
    context->setArgument(ArgVGroupID, convo->vGroupID);
    send(context, static_cast<void (ZemvoMsgSubscriber::*)(ZemvoSendContext *)>(&ZemvoOneToOneMgr::deleteOneToOneDone));
}

void ZemvoOneToOneMgr::deleteOneToOneDone(ZemvoSendContext *context)
{
    if (!context)
        return;
    if (sendFailed(context)) {
        emit signalError(tr("Delete of conversation failed."), context->resultText);
    } else {
        onRecvDeleteOneToOne(context->getArgument(ArgVGroupID).toString(), true);
        qCDebug(lcControl, "DELETE ONE-TO-ONE: Done");
    }
    context->deleteLater();
}

void ZemvoOneToOneMgr::onRecvDeleteOneToOne(const QString &vGroupID, bool isLocal)
{
    ZemvoConvo *convo = getConvoWithVGroupID(vGroupID);
    if (!convo)
        return;
    qCDebug(lcControl).noquote() << "ZemvoOneToOneMgr::onRecvDeleteOneToOne:"
                                 << "\nCONVO NAME         : " + ZemvoLogger::redacted(convo->getVGroupTag())
                                 << "\nCONVO VGROUP-ID    : " + vGroupID;
    convo->setNotify(true);
    deleteConvoEverywhere(convo, ZemvoConvo::OneToOneDeleted, isLocal);
    startConvoBackup();
}

// ---- pinning ----

void ZemvoOneToOneMgr::modifyPrivatePropertiesStart(QString vgroupID, bool pinned)
{
    ZemvoConvo *convo = getConvoWithVGroupID(vgroupID);
    if (!convo) {
        emit signalError(tr("Modify Property failed."), tr("No secure room found with vGroupID: %1").arg(vgroupID));
        return;
    }
    qCDebug(lcControl).noquote() << "MODIFY PRIVATE PROPERTY: Start"
                                 << "\nROOM VGROUP-ID : " + vgroupID
                                 << "\nPINNED : " + QString::fromLatin1(pinned ? "true" : "false");
    ZemvoGroupControlModifyPrivateProperty property;
    property.vGroupID = vgroupID;
    property.convo = convo;
    property.setPinned(pinned);
    if (!property.isValid()) {
        emit signalError(tr("Modify Property failed."), tr("Invalid control message."));
        return;
    }
    const QByteArray body = property.serialize();
    if (body.isEmpty())
        return;
    auto *context = new ZemvoSendContext(ZemvoBodyContent::MsgType_Ctrl_ModifyPrivateProperty, convo, body, QString(), nullptr,
                                         ownDevicesOnly(), false);
    context->setArgument(ArgVGroupID, vgroupID);
    context->setArgument(ArgPinned, pinned);
    send(context,
         static_cast<void (ZemvoMsgSubscriber::*)(ZemvoSendContext *)>(&ZemvoOneToOneMgr::modifyPrivatePropertiesDone));
}

// The local flag changes only once the server took the message; the
// user's other devices apply it when it reaches them.
void ZemvoOneToOneMgr::modifyPrivatePropertiesDone(ZemvoSendContext *context)
{
    if (!context)
        return;
    if (sendFailed(context)) {
        emit signalError(tr("Modify Property failed."), context->resultText);
    } else if (ZemvoConvo *convo = getConvoWithVGroupID(context->getArgument(ArgVGroupID).toString())) {
        convo->setPinned(context->getArgument(ArgPinned).toBool());
        startConvoBackup();
        qCDebug(lcControl, "MODIFY PRIVATE PROPERTY: Done");
    }
    context->deleteLater();
}

void ZemvoOneToOneMgr::onRecvModifyPrivateProperty(ZemvoUser *sender, const QString &vGroupID,
                                                   const ZemvoControlMessage *property)
{
    if (!isSelf(sender)) {
        qCDebug(lcControl, "ZemvoSecureRoomMgr::onRecvModifyPrivateProperty: incorrect sender");
        return;
    }
    const auto *pin = dynamic_cast<const ZemvoGroupControlModifyPrivateProperty *>(property);
    ZemvoConvo *convo = getConvoWithVGroupID(vGroupID);
    if (!pin || !convo || convo->convoType != ZemvoConvo::OneToOne)
        return;
    qCDebug(lcControl).noquote() << "ZemvoSecureRoomMgr::onRecvModifyPrivateProperty:"
                                 << "\nPINNED         : " + QString::fromLatin1(pin->pinned ? "true" : "false")
                                 << "\nROOM VGROUP-ID : " + vGroupID;
    convo->setNotify(true);
    convo->setPinned(pin->pinned);
}

// ---- verification state ----

void ZemvoOneToOneMgr::slotClearVerifState(QString vGroupID)
{
    ZemvoConvo *convo = getConvoWithVGroupID(vGroupID);
    if (!convo || convo->convoType != ZemvoConvo::OneToOne)
        return;
    convo->guiVerificationState = 0;
    qCDebug(lcControl) << "******* setKeyVerState(), keyverstate=" << convo->guiVerificationState;
    convo->saveAndNotifyChanged();
}

// ---- received control messages ----

bool ZemvoOneToOneMgr::processControlMessage(ZemvoMessage *message)
{
    return applyControlMessage(message);
}

// The push channel confirms every control message the user sent; rooms and
// groups are the secure room manager's. The row is the user's own outbox,
// so the user is its sender.
bool ZemvoOneToOneMgr::processSentControlMessage(ZemvoMessage *message)
{
    if (!message || !ZemvoBodyContent::isOneToOne(message->vGroupID))
        return true;
    if (message->getBody().content_case() != MessageBody::kControl)
        message->parseBody(false, false);
    return applyControlMessage(message, getSelfUser());
}

bool ZemvoOneToOneMgr::applyControlMessage(ZemvoMessage *message)
{
    return message && applyControlMessage(message, message->getSenderUser());
}

bool ZemvoOneToOneMgr::applyControlMessage(ZemvoMessage *message, ZemvoUser *sender)
{
    int msgClass = message->msgClass;
    if (msgClass == MsgClass_Unsupported)
        msgClass = getMsgClass(message->type);
    if (msgClass != MsgClass_Control)
        return true;
    std::unique_ptr<ZemvoControlMessage> control(
        ZemvoControlMessageFactory::controlMessageFromBody(message->getBody(), message->vGroupID));
    if (!control) {
        qCDebug(lcControl, "ALLOCATION FAILURE: Failed to create control message, aborting processing.");
        return false;
    }
    switch (control->ctlMsgType) {
    case ZemvoControlMessage::CtlDeleteRoom:
        onRecvDeleteOneToOne(message->vGroupID, false);
        break;
    case ZemvoControlMessage::CtlDeleteMessage: {
        if (!message->getConvo() && !message->vGroupID.isEmpty()) {
            if (ZemvoConvo *convo = getConvoWithVGroupID(message->vGroupID))
                message->setConvo(convo);
        }
        const auto *deletion = dynamic_cast<const ZemvoGroupControlDeleteMessage *>(control.get());
        if (deletion)
            onRecvDeleteMessage(sender, message->vGroupID, deletion->msgID, deletion->isRecall);
        break;
    }
    case ZemvoControlMessage::CtlMessageAttributes: {
        const auto *stars = dynamic_cast<const ZemvoGroupControlMessageAttributes *>(control.get());
        if (stars)
            onRecvMessageAttributes(sender, message->vGroupID, stars->attributes);
        break;
    }
    case ZemvoControlMessage::CtlModifyPrivateProperty:
        onRecvModifyPrivateProperty(sender, message->vGroupID, control.get());
        break;
    default:
        break;
    }
    return true;
}

} // namespace ZemvoCore
