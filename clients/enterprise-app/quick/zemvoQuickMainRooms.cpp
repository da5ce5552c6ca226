// Rooms and groups the window creates and edits: the members are checked
// and their status refreshed here, the room manager makes the change. The
// user is always among the moderators sent.
#include "zemvoQuickMain.h"

#include "ActiveConvoController.h"
#include "ConvoItem.h"
#include "ZemvoQuickLog.h"

#include "ZemvoConvo.h"
#include "ZemvoGetUserStatusContext.h"
#include "ZemvoGroupControlCreateSecureRoom.h"
#include "ZemvoOneToOneMgr.h"
#include "ZemvoSecureRoomMgr.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserValidateUpdate.h"

namespace {

// Request arguments of a group edit.
constexpr int kArgVGroupID = 1;
constexpr int kArgAddedUsers = 5;
constexpr int kArgMembers = 8;
constexpr int kArgTTL = 10;
constexpr int kArgBOR = 18;
constexpr int kArgConfigMembers = 24;

// What an edit changes: the settings, or the settings and the members.
constexpr int kEditSettings = 1;
constexpr int kEditSettingsAndMembers = 3;

QStringList splitHashes(const QString &text)
{
    return text.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

QList<ZemvoCore::ZemvoUser *> usersWithHashes(const QStringList &hashes)
{
    QList<ZemvoCore::ZemvoUser *> users;
    for (const QString &hash : hashes) {
        if (ZemvoCore::ZemvoUser *user = ZemvoCore::getUserWithServerIDHash(hash))
            users << user;
    }
    return users;
}

QString selfHash()
{
    ZemvoCore::ZemvoUser *self = ZemvoCore::getSelfUser();
    return self ? self->getServerIDHash() : QString();
}

ZemvoCore::FileVaultInfo vaultOf(const ZemvoCore::ZemvoConvo *convo)
{
    ZemvoCore::FileVaultInfo info;
    if (convo) {
        info.guid = convo->vault.guid;
        info.domain = convo->vault.domain;
        info.key = convo->vault.key;
        info.fileHash = convo->vault.fileHash;
    }
    return info;
}

} // namespace

// The users' status is brought up to date before their room changes; its
// answer is not read. A query that cannot be queued holds nothing up.
void zemvoQuickMain::refreshStatusThen(const QList<ZemvoCore::ZemvoUser *> &users, std::function<void()> next)
{
    auto *query = new ZemvoGetUserStatusContext(users, true, 0, false);
    connect(query, &ZemvoGetUserStatusContext::signalRequestCompleted, this,
            [next](ZemvoGetUserStatusContext *done) {
                next();
                done->deleteLater();
            });
    if (!queueTaskRequest(query)) {
        delete query;
        next();
    }
}

// The validated members of a new group: the room manager makes it with the
// user as a moderator beside them.
void zemvoQuickMain::createValidatedGroup(const QString &members, int destructionTime, int burnOnRead)
{
    if (!m_secureRoomMgr)
        return;
    const QString self = selfHash();
    if (self.isEmpty()) {
        slotCreationFailure(tr("Failed to create room!"));
        return;
    }
    const QString moderators = members + QLatin1Char(',') + self;
    refreshStatusThen(usersWithHashes(splitHashes(members)),
                      [this, members, moderators, destructionTime, burnOnRead] {
                          if (!m_secureRoomMgr)
                              return;
                          const QString vGroupID = m_secureRoomMgr->createSecureRoomConvoStart(
                              members, moderators, destructionTime, QString(), QString(), burnOnRead, false, false);
                          // A refusal reached the user through the manager's failure.
                          if (vGroupID.isEmpty())
                              return;
                          qCInfo(lcQuick).noquote() << "Created groupConvo:" + vGroupID;
                          invokeMainWindow("createConvoCreateSucceeded");
                          m_convoActivator->activateConvo(vGroupID, true);
                      });
}

// A room needs a title; without one an unmoderated room is a group.
void zemvoQuickMain::slotCreateSecureRoom(QString members, QString masters, int destructionTime, QString roomTitle,
                                          QString roomDescription, int burnOnRead, bool notifyMe, bool moderation)
{
    if (roomTitle.isEmpty()) {
        if (moderation) {
            qCDebug(lcQuick) << "slotCreateSecureRoom: Error creating room.  No title given.";
            return;
        }
        qCDebug(lcQuick) << "slotCreateSecureRoom: No room title, create legacy group convo.";
        slotCreateGroupConvo(members, destructionTime, burnOnRead);
        return;
    }
    QString moderators = moderation ? masters : members;
    const QString self = selfHash();
    if (!self.isEmpty() && !splitHashes(masters).contains(self))
        moderators += QLatin1Char(',') + self;
    refreshStatusThen(usersWithHashes(splitHashes(members)), [=, this] {
        if (!m_secureRoomMgr)
            return;
        const QString vGroupID = m_secureRoomMgr->createSecureRoomConvoStart(
            members, moderators, destructionTime, roomTitle, roomDescription, burnOnRead, moderation, notifyMe);
        // A refusal reached the user through the manager's failure; a room
        // made closes the window's panel and opens, as a new group does.
        if (vGroupID.isEmpty())
            return;
        invokeMainWindow("createConvoCreateSucceeded");
        m_convoActivator->activateConvo(vGroupID, true);
    });
}

// Added members without a signing key are checked with the server first.
void zemvoQuickMain::slotEditGroupConvo(QString vgroupID, QString members, bool configMembers,
                                        QString addedUsersHash, int ttl, int bor)
{
    QList<ZemvoCore::ZemvoUser *> unkeyed;
    if (configMembers) {
        for (const QString &hash : splitHashes(addedUsersHash)) {
            ZemvoCore::ZemvoUser *user = ZemvoCore::getUserWithServerIDHash(hash);
            if (!user) {
                slotEditConvoFailure(tr("Failed to retrieve user record"));
                return;
            }
            if (user->signingKey().isEmpty() && !unkeyed.contains(user))
                unkeyed << user;
        }
    }
    if (unkeyed.isEmpty()) {
        continueEditGroupConvo(vgroupID, members, configMembers, addedUsersHash, ttl, bor);
        return;
    }
    auto *validation = new ZemvoUserValidateUpdate(unkeyed, false, true, 0);
    validation->setArgument(kArgVGroupID, vgroupID);
    validation->setArgument(kArgMembers, members);
    validation->setArgument(kArgConfigMembers, configMembers);
    validation->setArgument(kArgAddedUsers, addedUsersHash);
    validation->setArgument(kArgTTL, ttl);
    validation->setArgument(kArgBOR, bor);
    connect(validation, &ZemvoUserValidateUpdate::signalRequestCompleted, this,
            &zemvoQuickMain::slotEditGroupConvoUserCheckComplete);
    if (!queueTaskRequest(validation)) {
        delete validation;
        slotEditConvoFailure(tr("Error verifying users!"));
    }
}

void zemvoQuickMain::slotEditGroupConvoUserCheckComplete(ZemvoUserValidateUpdate *context)
{
    if (!context)
        return;
    context->deleteLater();
    if (context->apiStatus != 0 || context->result != 1) {
        slotEditConvoFailure(tr("Error verifying users!"));
        return;
    }
    const QString errors = userValidationErrors(context);
    if (!errors.isEmpty()) {
        slotEditConvoFailure(errors);
        return;
    }
    continueEditGroupConvo(context->getArgument(kArgVGroupID).toString(),
                           context->getArgument(kArgMembers).toString(),
                           context->getArgument(kArgConfigMembers).toBool(),
                           context->getArgument(kArgAddedUsers).toString(), context->getArgument(kArgTTL).toInt(),
                           context->getArgument(kArgBOR).toInt());
}

void zemvoQuickMain::continueEditGroupConvo(QString vgroupID, QString members, bool configMembers,
                                            QString addedUsersHash, int ttl, int bor)
{
    ZemvoCore::ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(vgroupID);
    if (!convo) {
        slotEditConvoFailure(tr("Failed to retrieve group conversation!"));
        return;
    }
    const QString self = selfHash();
    if (self.isEmpty()) {
        slotEditConvoFailure(tr("Failed to edit group conversation!"));
        return;
    }
    if (!m_secureRoomMgr) {
        slotEditConvoFailure(tr("Internal error!"));
        return;
    }
    const QStringList moderators = splitHashes(members) << self;
    QList<ZemvoCore::ZemvoUser *> users = usersWithHashes(splitHashes(addedUsersHash));
    users += convo->membership().memberSnapshot();
    const int editFunction = configMembers ? kEditSettingsAndMembers : kEditSettings;
    const bool notifyMe = convo->getNotifyMe();
    const ZemvoCore::FileVaultInfo vault = vaultOf(convo);
    refreshStatusThen(users, [=] {
        if (!m_secureRoomMgr)
            return;
        if (m_secureRoomMgr->editSecureRoomStart(editFunction, vgroupID, addedUsersHash, QString(), ttl, QString(),
                                                 QString(), moderators, bor, notifyMe, false, vault))
            invokeMainWindow("editConvoEditSucceeded");
        else
            slotEditConvoFailure(QString());
    });
}

// A group keeps its generated title unsent; a burn-on-read never outlasts
// the time-to-live. The manager reports the outcome.
void zemvoQuickMain::slotEditSecureRoom(QString vgroupID, bool configMembers, QString addedUsersHash,
                                        QString deletedUsersHash, int destructionTime, QString roomTitle,
                                        QString roomDescription, QString masters, int burnOnRead, bool notifyMe)
{
    QStringList moderators = splitHashes(masters);
    const QString self = selfHash();
    if (!self.isEmpty() && !moderators.contains(self))
        moderators << self;
    ZemvoCore::ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(vgroupID);
    QList<ZemvoCore::ZemvoUser *> users = usersWithHashes(splitHashes(addedUsersHash));
    if (convo)
        users += convo->membership().memberSnapshot();
    QString title = roomTitle;
    if (convo && convo->convoType == ZemvoCore::ZemvoConvo::Group && convo->getVGroupTag().isEmpty()
        && roomTitle == ConvoItem::groupTitle(convo))
        title.clear();
    const int bor = qMin(destructionTime, burnOnRead);
    const int editFunction = configMembers ? kEditSettingsAndMembers : kEditSettings;
    const ZemvoCore::FileVaultInfo vault = vaultOf(convo);
    refreshStatusThen(users, [=] {
        if (m_secureRoomMgr)
            m_secureRoomMgr->editSecureRoomStart(editFunction, vgroupID, addedUsersHash, deletedUsersHash,
                                                 destructionTime, title, roomDescription, moderators, bor, notifyMe,
                                                 false, vault);
    });
}

// A room's or group's expiry changes for every member, through an edit of
// its settings.
void zemvoQuickMain::editRoomExpiry(ZemvoCore::ZemvoConvo *convo, int destructionTime, int burnOnRead)
{
    slotEditSecureRoom(convo->vGroupID, false, QString(), QString(), destructionTime, convo->getVGroupTag(),
                       convo->roomPurpose, convo->getModeratorHashes().join(QLatin1Char(',')),
                       qMin(destructionTime, burnOnRead), convo->getNotifyMe());
}

void zemvoQuickMain::slotPinConvoStart(QString vgroupID, bool pinned)
{
    ZemvoCore::ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(vgroupID);
    if (!convo)
        return;
    if (convo->convoType == ZemvoCore::ZemvoConvo::OneToOne) {
        if (m_oneToOneMgr)
            m_oneToOneMgr->modifyPrivatePropertiesStart(vgroupID, pinned);
    } else if (m_secureRoomMgr) {
        m_secureRoomMgr->modifyPrivatePropertiesStart(vgroupID, pinned);
    }
}
