// The live conversations into a ConvoBackup: one-to-one conversations
// with their participants and settings, rooms and groups that have a
// control history with their state, and, for a device backup, every
// received message in the downloaded state and every sent one in the sent
// state, newest first.
#include "ZemvoConvoBackup.h"

#include "ConvoBackup.pb.h"
#include "ZemvoBodyContent.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoList.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"
#include "ZemvoInbox.h"
#include "ZemvoOutbox.h"
#include "ZemvoPlatformTexts.h"
#include "ZemvoStoreLog.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <memory>

namespace ZemvoCore {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("general", text);
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

std::string bytes(const QByteArray &value)
{
    return value.toStdString();
}

// The number of events the room's sync store keeps (its control history).
int roomSyncEventCount(ZemvoConvo *convo)
{
    namespace E = ZemvoDBNames::SyncMsgEvents;
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?").arg(ZemvoDBNames::Zemvo_SyncMsgEvents, E::convoID));
    query.addBindValue(convo->id());
    return query.exec() && query.next() ? query.value(0).toInt() : 0;
}

// The room's sync events as recovery responses; the key of one message.
struct SyncEvent {
    QString msgID;
    QByteArray key;
    QByteArray appSender;
    quint64 timestamp = 0;
    int type = 0;
    QByteArray userSender;
};

QList<SyncEvent> roomSyncEvents(ZemvoConvo *convo)
{
    namespace E = ZemvoDBNames::SyncMsgEvents;
    QList<SyncEvent> events;
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(QStringLiteral("SELECT %1, %2, %3, %4, %5, %6 FROM %7 WHERE %8 = ? ORDER BY %4")
                      .arg(E::msgID, E::msgKey, E::senderAppIDHash, E::timestamp, E::msgType, E::senderUserIDHash,
                           ZemvoDBNames::Zemvo_SyncMsgEvents, E::convoID));
    query.addBindValue(convo->id());
    if (!query.exec())
        return events;
    while (query.next())
        events.append(SyncEvent{query.value(0).toString(), query.value(1).toByteArray(),
                                query.value(2).toByteArray(), query.value(3).toULongLong(), query.value(4).toInt(),
                                query.value(5).toByteArray()});
    return events;
}

void fillSettings(ZemvoConvo *convo, MessageBody_Control_Settings *settings)
{
    settings->set_ttl(quint64(qint64(convo->destructTime)));
    settings->set_bor(quint64(qint64(convo->bor)));
}

void fillMessage(ZemvoMessage *message, const QString &senderHash, ConvoBackup_Message *out)
{
    out->set_identifier(utf8(message->getMsgID()));
    out->set_timestamp(quint64(qint64(message->timestamp) * 1000000 + message->usec));
    out->set_content(bytes(message->bodyData));
    out->set_usersender(utf8(senderHash));
    out->set_bor(quint64(qint64(message->bor)));
    out->set_expiration(quint64(qint64(message->destructTime)));
    out->set_isstarred(message->isMsgStarred);
    out->set_messagetype(quint64(qint64(message->type)));
}

// Only received messages in the downloaded state and sent ones in the sent
// state travel; the others are left out with a warning. A sent message is
// also stored in the downloaded state once a bulk write took it (one the
// user sent from another device, or restored from a backup): it travels
// too, or a device linked from this one would lose it.
bool isBackedUpState(ZemvoMessage *message, const char *prefix)
{
    if (message->isInbox() && message->state != MsgState_Ready) {
        qCWarning(lcStore).noquote() << QLatin1String(prefix)
                                            + QStringLiteral("Excluding inbox message not in DOWNLOADED state.");
        return false;
    }
    if (!message->isInbox() && message->state != MsgState_Sent && message->state != MsgState_Ready) {
        qCWarning(lcStore).noquote() << QLatin1String(prefix)
                                            + QStringLiteral("Excluding outbox message not in SENT state.");
        return false;
    }
    return true;
}

QString senderHashOf(ZemvoMessage *message)
{
    if (message->isInbox())
        return message->getSenderServerIDHash() == QLatin1String("0") ? QString() : message->getSenderServerIDHash();
    ZemvoUser *self = getSelfUser();
    return self ? self->getServerIDHash() : QString();
}

// Every stored message of the conversation, newest first; visit returns
// false to stop. False when the query fails.
template <class Visit>
bool forEachStoredMessage(ZemvoConvo *convo, Visit visit)
{
    namespace M = ZemvoDBNames::Message;
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    const QString sql = QStringLiteral("SELECT * from %1 WHERE %2 = ? ORDER BY %3 DESC, %4 DESC")
                            .arg(ZemvoDBNames::Zemvo_Message, M::convo, M::timestamp, M::usec);
    if (!query.prepare(sql))
        return true;
    query.addBindValue(convo->id());
    if (!query.exec()) {
        qCWarning(lcStore).noquote() << "DEVICE BACKUP ROOM MESSAGE: Error executing query, lasterror="
                                            + query.lastError().text();
        qCWarning(lcStore).noquote() << "DEVICE BACKUP ROOM MESSAGE: Bad query=" + sql;
        return false;
    }
    while (query.next()) {
        const MessageColumnIndexes columns(query.record());
        std::unique_ptr<ZemvoMessage> message;
        switch (query.value(columns.class_).toInt()) {
        case 1: message = std::make_unique<ZemvoInbox>(query, columns, convo); break;
        case 2: message = std::make_unique<ZemvoOutbox>(query, columns, convo); break;
        default: continue;
        }
        if (!visit(message.get()))
            return false;
    }
    return true;
}

} // namespace

QString backupPlatformName()
{
    return ZemvoPlatformTexts::platformName();
}

QString backupPlatformVersion()
{
    return ZemvoPlatformTexts::versionText();
}

bool backupConvoMessage(ZemvoConvo *, ZemvoMessage *message, ConvoBackup_ConvoInfo *info, int &count,
                        QString &errorText)
{
    const char *prefix = "DEVICE BACKUP CONVO MESSAGE: ";
    if (!message) {
        errorText = tr("Failed to retrieve message for backup.");
        qCCritical(lcStore).noquote() << QLatin1String(prefix) + errorText;
        return false;
    }
    if (!isBackedUpState(message, prefix))
        return true;
    const QString sender = senderHashOf(message);
    if (sender.isEmpty()) {
        errorText = tr("Invalid sender server user-id in backup.");
        qCCritical(lcStore).noquote() << QLatin1String(prefix) + errorText;
        return false;
    }
    fillMessage(message, sender, info->add_messages());
    ++count;
    return true;
}

bool backupRoomMessage(ZemvoConvo *convo, ZemvoMessage *message, ConvoBackup_RoomInfo *info, bool includeMessages,
                       int &count, QString &errorText)
{
    const char *prefix = "DEVICE BACKUP ROOM MESSAGE: ";
    if (!message) {
        errorText = tr("Failed to retrieve message for backup.");
        qCCritical(lcStore).noquote() << QLatin1String(prefix) + errorText;
        return false;
    }
    if (!isBackedUpState(message, prefix))
        return true;
    std::unique_ptr<ConvoBackup_Message_ControlInfo> control;
    if (isRoomStateControlType(message->type)) {
        for (const SyncEvent &event : roomSyncEvents(convo)) {
            if (event.msgID != message->getMsgID())
                continue;
            const QString room = QStringLiteral("DEVICE BACKUP ROOM MESSAGE: Room = ") + convo->getVGroupTag() + ", ";
            if (event.key.isEmpty() || event.appSender.isEmpty()) {
                errorText = event.key.isEmpty() ? tr("Invalid control message key in backup.")
                                                : tr("Invalid sender server app-id in backup.");
                qCCritical(lcStore).noquote() << room + errorText;
                return false;
            }
            control = std::make_unique<ConvoBackup_Message_ControlInfo>();
            control->set_messagekey(bytes(event.key));
            control->set_appsenderid(bytes(event.appSender));
            control->set_currentcontrol(message->type != ZemvoBodyContent::MsgType_Ctrl_LeaveRoom);
            break;
        }
    }
    if (!includeMessages && !control)
        return true;
    const QString sender = senderHashOf(message);
    if (sender.isEmpty()) {
        errorText = tr("Invalid sender server user-id in backup.");
        qCCritical(lcStore).noquote() << QLatin1String(prefix) + errorText;
        return false;
    }
    ConvoBackup_Message *out = info->add_messages();
    fillMessage(message, sender, out);
    if (control)
        out->set_allocated_controlinfo(control.release());
    ++count;
    return true;
}

bool backupConvoMessages(ZemvoConvo *convo, ConvoBackup_ConvoInfo *info, int &count, QString &errorText)
{
    return forEachStoredMessage(convo, [&](ZemvoMessage *message) {
        return backupConvoMessage(convo, message, info, count, errorText);
    });
}

bool backupRoomMessages(ZemvoConvo *convo, ConvoBackup_RoomInfo *info, bool includeMessages, int &count,
                        QString &errorText)
{
    return forEachStoredMessage(convo, [&](ZemvoMessage *message) {
        return backupRoomMessage(convo, message, info, includeMessages, count, errorText);
    });
}

bool fillConvoBackupConvoInfo(ZemvoConvo *convo, ConvoBackup_ConvoInfo *info, bool skipMessages,
                              bool includeMessages, ZemvoConvoBackupResult &counters, QString &errorText)
{
    info->set_vgroupid(utf8(convo->vGroupID));
    info->set_lastupdatetimestamp(quint64(convo->lastSortingTimestamp / 1000000));
    info->set_lastreadtimestamp(quint64(convo->lastReadTimestamp));
    fillSettings(convo, info->mutable_settings());
    info->mutable_privateproperties()->set_pinned(convo->isPinned());
    for (ZemvoUser *member : convo->membership().memberSnapshot()) {
        MessageBody_Control_RoomMember *participant = info->add_participants();
        participant->set_idhash(utf8(member->getServerIDHash()));
        participant->set_name(utf8(member->getUserID()));
    }
    if (!skipMessages && includeMessages && !backupConvoMessages(convo, info, counters.messages, errorText)) {
        qCCritical(lcStore) << "DEVICE CONVO BACKUP: Failed message backup";
        return false;
    }
    ++counters.oneToOneConvos;
    return true;
}

bool fillConvoBackupRoomInfo(ZemvoConvo *convo, ConvoBackup_RoomInfo *info, bool skipMessages, bool includeMessages,
                             ZemvoConvoBackupResult &counters, QString &errorText)
{
    info->set_vgroupid(utf8(convo->vGroupID));
    info->set_lastupdatetimestamp(quint64(convo->lastSortingTimestamp / 1000000));
    info->set_lastreadtimestamp(quint64(convo->lastReadTimestamp));
    MessageBody_Control_State *state = info->mutable_state();
    MessageBody_Control_Settings *settings = state->mutable_settings();
    fillSettings(convo, settings);
    settings->set_title(utf8(convo->getVGroupTag()));
    settings->set_desc(utf8(convo->roomPurpose));
    info->mutable_privateproperties()->set_pinned(convo->isPinned());
    if (!convo->vault.guid.isEmpty() && !convo->vault.key.isEmpty() && !convo->vault.fileHash.isEmpty()) {
        MessageBody_Control_FileVaultInfo *vault = state->mutable_filevaultinfo();
        vault->set_guid(utf8(convo->vault.guid));
        vault->set_key(bytes(convo->vault.key));
        vault->set_filehash(utf8(convo->vault.fileHash));
    }
    const bool group = convo->convoType == ZemvoConvo::Group;
    for (ZemvoUser *member : convo->membership().memberSnapshot()) {
        MessageBody_Control_RoomMember *entry = state->add_activemembers();
        entry->set_idhash(utf8(member->getServerIDHash()));
        entry->set_name(utf8(member->getUserID()));
        const auto key = convo->getMemberSigningKeyEntry(member);
        entry->set_pubkey(key ? bytes(key->signingKey) : std::string());
        entry->set_master(group || convo->isModerator(member->getUserID()));
    }
    if (ZemvoUser *self = getSelfUser()) {
        MessageBody_Control_RoomMember *entry = state->add_activemembers();
        entry->set_idhash(utf8(self->getServerIDHash()));
        entry->set_name(utf8(self->getUserID()));
        entry->set_pubkey(bytes(self->signingKey()));
        entry->set_master(convo->masterOfRoom);
    }
    if (!skipMessages && !backupRoomMessages(convo, info, includeMessages, counters.messages, errorText)) {
        qCCritical(lcStore) << "DEVICE ROOM BACKUP: Failed message backup";
        return false;
    }
    MessageBody_Control_StateRecoveryResponse *history = info->mutable_controlinfo();
    for (const SyncEvent &event : roomSyncEvents(convo)) {
        MessageBody_Control_StateRecoveryResponse_MsgInfo *response = history->add_responses();
        response->set_msgid(utf8(event.msgID));
        response->set_senderapp(bytes(event.appSender));
        // Without its sender the restoring device could not fetch the
        // event again, nor answer a member's recovery request with it.
        response->set_senderuser(bytes(event.userSender));
        response->set_timestamp(event.timestamp);
        response->set_type(quint32(event.type));
        response->set_key(bytes(event.key));
    }
    ++(group ? counters.groups : counters.rooms);
    return true;
}

bool fillConvoBackup(ConvoBackup *backup, bool skipMessages, quint64 version, bool includeMessages,
                     ZemvoConvoBackupResult &result)
{
    result = ZemvoConvoBackupResult();
    ZemvoConvoBackupResult counters;
    QString errorText;
    for (ZemvoDBObject *item : getConvoList()->lockAndGetItems(true)) {
        auto *convo = static_cast<ZemvoConvo *>(item);
        bool filled = true;
        if (convo->convoType == ZemvoConvo::Room || convo->convoType == ZemvoConvo::Group) {
            if (roomSyncEventCount(convo) > 0)
                filled = fillConvoBackupRoomInfo(convo, backup->add_rooms(), skipMessages, includeMessages, counters,
                                                 errorText);
        } else if (convo->convoType == ZemvoConvo::OneToOne) {
            filled = fillConvoBackupConvoInfo(convo, backup->add_convos(), skipMessages, includeMessages, counters,
                                              errorText);
        }
        if (!filled) {
            result.errorText = errorText;
            return false;
        }
    }
    backup->set_version(version);
    backup->set_platformname(utf8(backupPlatformName()));
    backup->set_platformversion(utf8(backupPlatformVersion()));
    result = counters;
    result.success = true;
    result.platform = backupPlatformName() + QStringLiteral(", ") + backupPlatformVersion();
    return true;
}

} // namespace ZemvoCore
