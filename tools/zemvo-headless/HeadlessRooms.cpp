#include "HeadlessRooms.h"

#include "ZemvoBodyContent.h"
#include "ZemvoComposeCtx.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoList.h"
#include "ZemvoConvoRecords.h"
#include "ZemvoGroupControlChangeRoomConfiguration.h"
#include "ZemvoMessage.h"
#include "ZemvoMessageBodies.h"
#include "ZemvoMessageMetadata.h"
#include "ZemvoMessageService.h"
#include "ZemvoOutbox.h"
#include "ZemvoRuntime.h"
#include "ZemvoSecureRoomMgr.h"
#include "ZemvoSendContext.h"
#include "ZemvoTextContent.h"
#include "ZemvoSession.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserStatusRefreshMgr.h"
#include "ZemvoUserValidateUpdate.h"

#include <QJsonArray>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

using ZemvoCore::ZemvoConvo;
using ZemvoCore::ZemvoRuntime;
using ZemvoCore::ZemvoUser;
using T = ZemvoBodyContent;

namespace {

const QStringList kCommands = {"room-create", "group-create", "room-send", "room-title", "room-expiry",
                               "room-forge-title",
                               "room-remove", "room-add", "room-leave",
                               "room-delete", "room-pin", "recall", "star", "recovery-request",
                               "list-conversations", "conversation"};

// A new room state's id: random, as every device compares them.
QByteArray newStateId()
{
    QByteArray id(32, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(id.data()), id.size() / 4);
    return id;
}

ZemvoUser *knownUser(const QString &userId)
{
    int status = 0;
    ZemvoUser *user = ZemvoCore::createUserWithUsername(userId, status);
    return user && status == 1 ? user : nullptr;
}

QJsonArray userIds(const QList<ZemvoUser *> &users)
{
    QStringList ids;
    for (ZemvoUser *user : users) {
        if (user)
            ids.append(user->getUserID());
    }
    ids.sort();
    return QJsonArray::fromStringList(ids);
}

QString typeName(int type)
{
    switch (type) {
    case ZemvoConvo::Room: return QStringLiteral("room");
    case ZemvoConvo::Group: return QStringLiteral("group");
    default: return QStringLiteral("oneToOne");
    }
}

} // namespace

HeadlessRooms::HeadlessRooms(QObject *parent) : QObject(parent) {}

bool HeadlessRooms::handles(const QString &name)
{
    return kCommands.contains(name);
}

ZemvoCore::ZemvoSecureRoomMgr *HeadlessRooms::manager()
{
    return ZemvoRuntime::getSecureRoomMgr();
}

void HeadlessRooms::fail(const QString &error)
{
    emit signalAnswer({{"ok", false}, {"error", error}});
}

void HeadlessRooms::execute(const HeadlessCommand &command)
{
    const QString &name = command.name;
    const QStringList &args = command.arguments;
    if (ZemvoRuntime::signedInUserName().isEmpty() || !manager()) {
        fail(QStringLiteral("not signed in"));
        return;
    }
    if (name == QLatin1String("room-create")) {
        createRoom(args.at(0), args.at(1), true);
        return;
    }
    if (name == QLatin1String("group-create")) {
        createRoom(QString(), args.at(0), false);
        return;
    }
    if (name == QLatin1String("list-conversations")) {
        listConversations();
        return;
    }
    if (name == QLatin1String("conversation")) {
        describe(args.at(0));
        return;
    }
    ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(args.at(0));
    if (!convo) {
        fail(QStringLiteral("no such conversation"));
        return;
    }
    if (name == QLatin1String("room-send"))
        send(T::MsgType_Text, convo,
             ZemvoCore::buildTextMessageBody(ZemvoTextContent::composedText(args.at(1)), convo, ZemvoMessageMetadata()),
             false);
    else if (name == QLatin1String("room-title"))
        editConfig(convo, args.at(1), convo->destructTime);
    else if (name == QLatin1String("room-expiry")) {
        bool ok = false;
        const int ttl = args.at(1).toInt(&ok);
        if (!ok || ttl < 0) {
            fail(QStringLiteral("not a number of seconds: ") + args.at(1));
            return;
        }
        editConfig(convo, convo->getVGroupTag(), ttl);
    }
    else if (name == QLatin1String("room-forge-title"))
        forgeTitle(convo, args.at(1));
    else if (name == QLatin1String("room-remove") || name == QLatin1String("room-add"))
        editMembers(convo, args.at(1), name == QLatin1String("room-add"));
    else if (name == QLatin1String("room-pin")) {
        const QString vGroupID = convo->vGroupID;
        const bool pinned = args.at(1) == QLatin1String("on");
        runOperation([this, vGroupID, pinned] {
            manager()->modifyPrivatePropertiesStart(vGroupID, pinned);
            return vGroupID;
        });
    } else if (name == QLatin1String("room-leave")) {
        const QString vGroupID = convo->vGroupID;
        runOperation([this, vGroupID] {
            manager()->leaveSecureRoomStart(vGroupID);
            return vGroupID;
        });
    } else if (name == QLatin1String("room-delete")) {
        const QString vGroupID = convo->vGroupID;
        runOperation([this, vGroupID] {
            manager()->deleteSecureRoomStart(vGroupID);
            return vGroupID;
        });
    } else if (name == QLatin1String("recall")) {
        manager()->deleteMessageStart(convo, args.at(1), true);
        emit signalAnswer({{"ok", true}, {"vGroupId", args.at(0)}});
    } else if (name == QLatin1String("star")) {
        const bool sent = manager()->messageAttributesStart(convo, {ZemvoCore::ZemvoMessageAttributes{args.at(1), true}});
        emit signalAnswer({{"ok", sent}, {"vGroupId", args.at(0)}});
    } else if (name == QLatin1String("recovery-request")) {
        manager()->sendRoomRecoveryRequest(convo, QString());
        emit signalAnswer({{"ok", true}, {"vGroupId", args.at(0)}});
    }
}

// Rooms send only to members whose signing keys the room holds: the users
// are validated first, so their keys are known.
void HeadlessRooms::afterValidation(const QList<ZemvoUser *> &users, std::function<void()> then)
{
    auto *validation = new ZemvoUserValidateUpdate(users, false, true, 0);
    connect(validation, &ZemvoUserValidateUpdate::signalRequestCompleted, this,
            [this, then](ZemvoRequestContext *done) {
                const bool ok = done->result == 1 && done->apiStatus == 0;
                done->deleteLater();
                if (ok)
                    then();
                else
                    fail(QStringLiteral("the members could not be validated"));
            });
    if (!ZemvoRuntime::makeRequest(validation, false, 0)) {
        delete validation;
        fail(QStringLiteral("the runtime refused the validation"));
    }
}

QByteArray HeadlessRooms::signingKeyOf(ZemvoUser *user)
{
    if (user == ZemvoCore::getSelfUser()) {
        const ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
        return session ? session->getActiveSessionSigningKey() : QByteArray();
    }
    return user->signingKey();
}

void HeadlessRooms::fillState(ZemvoCore::ZemvoGroupControlCreateSecureRoom *state, ZemvoConvo *convo,
                              const QList<ZemvoUser *> &members)
{
    QList<ZemvoUser *> everyone = members;
    if (ZemvoUser *self = ZemvoCore::getSelfUser())
        everyone.append(self);
    for (ZemvoUser *user : everyone) {
        const QByteArray key = signingKeyOf(user);
        state->members.append(std::make_shared<ZemvoCore::RoomMemberEntry>(
            ZemvoCore::RoomMemberEntry{user->getServerIDHash(), user->getUserID(), key}));
        if (user != ZemvoCore::getSelfUser() && !key.isEmpty())
            convo->updateMemberSigningKey(user, key);
    }
    state->parent = convo->currentRoomStateId();
    state->identifier = newStateId();
}

void HeadlessRooms::createRoom(const QString &title, const QString &userList, bool isRoom)
{
    QList<ZemvoUser *> users;
    for (const QString &id : userList.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        ZemvoUser *user = knownUser(id.trimmed());
        if (!user) {
            fail(QStringLiteral("not a valid user: ") + id);
            return;
        }
        users.append(user);
    }
    afterValidation(users, [this, title, users, isRoom] { createValidatedRoom(title, users, isRoom); });
}

// The room's moderator is its creator; in a group every member moderates.
void HeadlessRooms::createValidatedRoom(const QString &title, const QList<ZemvoUser *> &users, bool isRoom)
{
    ZemvoUser *self = ZemvoCore::getSelfUser();
    if (!self) {
        fail(QStringLiteral("not signed in"));
        return;
    }
    if (!isRoom) {
        const QString existing = ZemvoConvo::findGroupConvoWithMembers(users);
        if (!existing.isEmpty()) {
            emit signalAnswer({{"ok", true}, {"vGroupId", existing}, {"reopened", true}});
            return;
        }
    }
    QStringList members;
    for (ZemvoUser *user : users)
        members.append(user->getServerIDHash());
    const QString moderators = isRoom ? self->getServerIDHash() : (members + QStringList{self->getServerIDHash()}).join(',');
    runOperation([this, members, moderators, title, isRoom] {
        return manager()->createSecureRoomConvoStart(members.join(','), moderators, 0, title, QString(), 0, isRoom);
    });
}

void HeadlessRooms::editConfig(ZemvoConvo *convo, const QString &title, int ttl)
{
    const QString vGroupID = convo->vGroupID;
    const int bor = convo->bor;
    const bool notifyMe = convo->getNotifyMe();
    const QString description = convo->roomPurpose;
    const QStringList moderators = convo->getModeratorHashes();
    ZemvoCore::FileVaultInfo vault;
    vault.guid = convo->vault.guid;
    vault.domain = convo->vault.domain;
    vault.key = convo->vault.key;
    vault.fileHash = convo->vault.fileHash;
    runOperation([=, this] {
        manager()->editSecureRoomConfigStart(vGroupID, ttl, title, description, moderators, bor, notifyMe, vault);
        return vGroupID;
    });
}

void HeadlessRooms::forgeTitle(ZemvoConvo *convo, const QString &title)
{
    ZemvoCore::ZemvoGroupControlChangeRoomConfiguration change(
        convo->getModeratorHashes(), qMax(0, int(convo->destructTime)), convo->getVGroupTag(), convo->roomPurpose,
        convo->bor, convo->vGroupID, ZemvoCore::FileVaultInfo{});
    change.setTitle(title);
    fillState(&change, convo, convo->membership().memberSnapshot());
    send(T::MsgType_Ctrl_ModifyRoomParams, convo, change.serialize(), false);
}

void HeadlessRooms::editMembers(ZemvoConvo *convo, const QString &userId, bool add)
{
    ZemvoUser *user = knownUser(userId);
    if (!user) {
        fail(QStringLiteral("not a valid user: ") + userId);
        return;
    }
    const QString vGroupID = convo->vGroupID;
    const QString hash = user->getServerIDHash();
    afterValidation({user}, [this, vGroupID, hash, add] {
        runOperation([this, vGroupID, hash, add] {
            ZemvoConvo *room = ZemvoCore::getConvoWithVGroupID(vGroupID);
            const QStringList moderators = room ? room->getModeratorHashes() : QStringList();
            const bool started = manager()->editSecureRoomStart(2, vGroupID, add ? hash : QString(),
                                                                add ? QString() : hash, 0, QString(), QString(),
                                                                moderators, 0, false, false, {});
            return started ? vGroupID : QString();
        });
    });
}

void HeadlessRooms::runOperation(const std::function<QString()> &start)
{
    struct Operation
    {
        QStringList errors;
        bool sent = false;
        QJsonObject send;
        QMetaObject::Connection errorsSeen;
        QMetaObject::Connection sendSeen;
    };
    auto op = std::make_shared<Operation>();
    op->errorsSeen = connect(manager(), &ZemvoCore::ZemvoSecureRoomMgr::signalError, this,
                             [op](const QString &message, const QString &detail) {
                                 op->errors.append(message + QLatin1Char(' ') + detail);
                             });
    const auto finish = [this, op](const QString &vGroupID) {
        disconnect(op->errorsSeen);
        const bool sendOk = !op->sent || op->send.value("ok").toBool();
        QJsonObject answer = op->send;
        answer.insert("ok", op->errors.isEmpty() && sendOk && !vGroupID.isEmpty());
        answer.insert("vGroupId", vGroupID);
        answer.insert("sent", op->sent);
        answer.insert("errors", QJsonArray::fromStringList(op->errors));
        if (!op->errors.isEmpty())
            answer.insert("error", op->errors.join(QLatin1Char('\n')));
        emit signalAnswer(answer);
    };
    // The manager's send: its completion is told on this thread after the
    // manager's own completion was queued, so the answer comes after both.
    auto vGroupID = std::make_shared<QString>();
    if (ZemvoMessageService *service = ZemvoRuntime::getMessageService()) {
        op->sendSeen = connect(
            service, &ZemvoMessageService::signalMessageSend, this,
            [this, op, finish, vGroupID](ZemvoSendContext *context) {
                if (op->sent)
                    return;
                op->sent = true;
                connect(
                    context, &ZemvoSendContext::signalRequestCompleted, this,
                    [this, op, finish, vGroupID](ZemvoSendContext *done) {
                        op->send = {{"ok", done->result == 1 && done->apiStatus == 0 && done->sendState != 5},
                                    {"msgId", done->hasOutbox() ? done->outbox()->msgID : done->serverMsgId},
                                    {"status", done->result},
                                    {"apiStatus", done->apiStatus}};
                        QTimer::singleShot(0, this, [finish, vGroupID] { finish(*vGroupID); });
                    },
                    Qt::DirectConnection);
            },
            Qt::DirectConnection);
    }
    *vGroupID = start();
    disconnect(op->sendSeen);
    if (!op->sent)
        finish(*vGroupID);
}

// Answers once the send completed; the sender's own change is applied
// when the server confirms it, like the other devices' copies.
void HeadlessRooms::send(int type, ZemvoConvo *convo, const QByteArray &body, bool selfOnly)
{
    send(type, convo, body, selfOnly ? QList<ZemvoUser *>{ZemvoCore::getSelfUser()} : QList<ZemvoUser *>());
}

void HeadlessRooms::send(int type, ZemvoConvo *convo, const QByteArray &body, const QList<ZemvoUser *> &recipients)
{
    if (body.isEmpty()) {
        fail(QStringLiteral("the control message cannot be written"));
        return;
    }
    auto *context = new ZemvoSendContext(type, convo, body, QString(), nullptr, recipients, false);
    const QString vGroupID = convo->vGroupID;
    const auto complete = [this, context, vGroupID] {
        QString msgId = context->serverMsgId;
        if (msgId.isEmpty() && context->hasOutbox())
            msgId = context->outbox()->msgID;
        QJsonArray devices;
        if (context->compose) {
            for (const auto &device : context->compose->recipientDevices())
                devices.append(device.first);
        }
        emit signalAnswer({{"ok", context->result == 1 && context->apiStatus == 0 && context->sendState != 5},
                           {"vGroupId", vGroupID},
                           {"recipientDevices", devices},
                           {"msgId", msgId},
                           {"status", context->result},
                           {"apiStatus", context->apiStatus},
                           {"error", context->resultText}});
    };
    if (!ZemvoRuntime::sendMessageWithCallbacks(context, this, complete, complete)) {
        context->deleteLater();
        fail(QStringLiteral("the message service refused the send"));
    }
}

void HeadlessRooms::listConversations()
{
    QJsonArray list;
    const QList<ZemvoDBObject *> items = ZemvoConvoList::instance().lockAndGetItems(true);
    for (ZemvoDBObject *item : items) {
        auto *convo = dynamic_cast<ZemvoConvo *>(item);
        if (!convo)
            continue;
        list.append(QJsonObject{{"vGroupId", convo->vGroupID},
                                {"type", typeName(convo->convoType)},
                                {"title", convo->getVGroupTag()},
                                {"tombstoned", manager()->isTombstoned(convo->vGroupID)}});
    }
    emit signalAnswer({{"ok", true}, {"conversations", list}});
}

void HeadlessRooms::describe(const QString &vGroupID)
{
    const bool tombstoned = manager()->isTombstoned(vGroupID);
    ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(vGroupID);
    if (!convo) {
        emit signalAnswer(
            {{"ok", false}, {"exists", false}, {"error", "no such conversation"}, {"tombstoned", tombstoned}});
        return;
    }
    QJsonArray events;
    for (const auto &event : convo->syncMgr.events())
        events.append(QJsonObject{{"msgId", event->msgID}, {"type", event->msgType}, {"time", event->timestamp}});
    const QString creator = convo->createdBy ? convo->createdBy->getUserID() : QString();
    // Whether the room's stored key of each member (that has one) is the
    // member's current key.
    QJsonObject memberKeys;
    for (ZemvoUser *member : convo->membership().memberSnapshot()) {
        if (const auto entry = convo->getMemberSigningKeyEntry(member))
            memberKeys.insert(member->getUserID(), entry->signingKey == member->signingKey());
    }
    ZemvoUserStatusRefreshMgr *status = ZemvoRuntime::getUserStatusRefreshMgr();
    emit signalAnswer({{"ok", true},
                       {"exists", true},
                       {"vGroupId", vGroupID},
                       {"type", typeName(convo->convoType)},
                       {"title", convo->getVGroupTag()},
                       {"description", convo->roomPurpose},
                       {"ttl", int(convo->destructTime)},
                       {"bor", int(convo->bor)},
                       {"members", userIds(convo->membership().memberSnapshot())},
                       {"moderators", userIds(convo->membership().moderatorSnapshot())},
                       {"createdBy", creator},
                       {"creator", creator},
                       {"createdDate", convo->createdDate},
                       {"verificationState", convo->guiVerificationState},
                       {"lastMessageType", convo->keyVerLastMsgType},
                       {"memberKeyCurrent", memberKeys},
                       {"pendingUserActions", status && status->hasPendingUserActions(convo)},
                       {"synced", convo->hasRoomSyncEvents()},
                       {"pendingRecovery", convo->getPendingRecovery()},
                       {"pinned", convo->isPinned()},
                       {"tombstoned", tombstoned},
                       {"vaultGuid", convo->vault.guid},
                       {"stateId", QString::fromLatin1(convo->currentRoomStateId().toHex())},
                       {"syncEvents", events}});
}
