// Creating rooms and groups: the checks, the local conversation the user
// can use at once, and the create message that announces it to the
// members. A room that cannot be announced is taken out again, so no
// conversation stays that only this device knows.
#include "ZemvoSecureRoomMgr.h"

#include "EnvironmentMgr.h"
#include "ZemvoBodyContent.h"
#include "ZemvoComposeCtx.h"
#include "ZemvoControlLog.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoFind.h"
#include "ZemvoLogger.h"
#include "ZemvoOutbox.h"
#include "ZemvoSendContext.h"
#include "ZemvoSession.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QDate>
#include <QLocale>

namespace ZemvoCore {

namespace {

QStringList splitHashes(const QString &list)
{
    return list.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

int memberLimit(bool isRoom)
{
    const EnvironmentMgr *environment = EnvironmentMgr::instance();
    if (!environment)
        return 500;
    return isRoom ? environment->maxRoomMembers() : environment->maxGroupMembers();
}

} // namespace

std::shared_ptr<RoomMemberEntry> ZemvoSecureRoomMgr::selfMemberEntry()
{
    ZemvoUser *self = getSelfUser();
    if (!self)
        return {};
    const ZemvoSession::Ptr session = ZemvoSession::activeSession();
    return std::make_shared<RoomMemberEntry>(RoomMemberEntry{
        self->getServerIDHash(), self->getUserID(), session ? session->getActiveSessionSigningKey() : QByteArray()});
}

QString ZemvoSecureRoomMgr::verificationFailedText(ZemvoUser *user)
{
    const QString name = user->getDisplayName(true);
    return name.isEmpty() ? tr("A user has failed verification, please verify and try again")
                          : tr("%1 has failed verification, please verify and try again").arg(name);
}

QString ZemvoSecureRoomMgr::createSecureRoomConvoStart(QString members, QString moderators, int ttl,
                                                       QString roomTitle, QString roomDescription, int bor,
                                                       bool isRoom, bool notifyMe)
{
    const auto failed = [this, isRoom](const QString &detail) {
        reportRoomError(OpCreate, isRoom, 0, 1, detail);
        return QString();
    };
    if (moderators.isEmpty())
        return failed(tr("Moderators list is empty"));
    const QStringList memberHashes = splitHashes(members);
    const int limit = memberLimit(isRoom);
    if (memberHashes.size() + 1 > limit)
        return failed(tr("%1 total users, including self, exceeds maximum limit for edited %2. (Limit: %3 users)")
                          .arg(memberHashes.size() + 1)
                          .arg(isRoom ? tr("room") : tr("group"))
                          .arg(limit));
    QList<ZemvoUser *> users;
    for (const QString &hash : memberHashes) {
        ZemvoUser *user = getUserWithServerIDHash(hash);
        if (!user)
            continue;
        if (user->Verified == ZemvoUser::StateKeyChanged) {
            qCDebug(lcControl).noquote()
                << "createSecureRoomConvoStart: Error: not able to add a user to a room who is verified failed "
                       + ZemvoLogger::redacted(user->getUserID());
            return failed(verificationFailedText(user));
        }
        users.append(user);
    }
    const QStringList moderatorList = splitHashes(moderators);
    // The create message is checked before anything is made: a room that
    // could not be announced must not appear here.
    if (ttl < 0 || moderatorList.isEmpty())
        return failed(tr("Could not create room, invalid settings."));

    ZemvoConvoFind finder;
    finder.createIfMissing = true;
    finder.ttl = ttl;
    finder.bor = bor;
    finder.convoType = isRoom ? ZemvoConvo::Room : ZemvoConvo::Group;
    finder.title = roomTitle;
    ZemvoConvo *convo = finder.serviceExecute();
    if (!convo)
        return failed(tr("Could not create room."));

    QList<std::shared_ptr<RoomMemberEntry>> entries;
    for (ZemvoUser *user : users) {
        convo->addMember(user);
        entries.append(std::make_shared<RoomMemberEntry>(
            RoomMemberEntry{user->getServerIDHash(), user->getUserID(), user->signingKey()}));
    }
    if (std::shared_ptr<RoomMemberEntry> self = selfMemberEntry())
        entries.append(self);
    convo->createdBy = getSelfUser();
    convo->setModified(true);
    convo->saveAndNotifyChanged();
    convo->createdDate = QLocale::c().toString(QDate::currentDate(), QStringLiteral("ddd, MMM d, yyyy"));
    convo->setModified(true);
    convo->saveAndNotifyChanged();
    qCDebug(lcControl).noquote() << "ZemvoSecureRoomMgr::createSecureRoomConvoDone:"
                                        "\nROOM NAME       : "
                                        + ZemvoLogger::redacted(roomTitle)
                                        + "\nROOM PURPOSE    : " + ZemvoLogger::redacted(roomDescription)
                                        + "\nROOM MODERATORS : " + ZemvoLogger::redacted(moderatorList.join(", "))
                                        + "\nROOM TTL        : " + QString::number(ttl)
                                        + "\nROOM BOR        : " + QString::number(bor)
                                        + "\nROOM VGROUP-ID  : " + convo->vGroupID
                                        + "\nROOM MEMBERS    : " + ZemvoLogger::redacted(memberHashes.join(", "));

    QString text;
    const QByteArray body = createRoomBody(convo, moderatorList, ttl, roomTitle, roomDescription, bor, &text);
    if (body.isEmpty()) {
        discardNewRoom(convo);
        return failed(tr("Could not create room, invalid settings."));
    }
    const QString vGroupID = convo->vGroupID;
    applyRoomSettings(convo, moderatorList, entries, ttl, roomTitle, roomDescription, true, bor, notifyMe);
    if (!sendCreateRoom(convo, body, text)) {
        if (ZemvoConvo *made = getConvoWithVGroupID(vGroupID))
            discardNewRoom(made);
        return failed(tr("Could not create room."));
    }
    return vGroupID;
}

void ZemvoSecureRoomMgr::createSecureRoomStart(ZemvoConvo *convo, QStringList moderators, int destructionTime,
                                               QString roomTitle, QString roomDescription, int burnOnRead)
{
    if (!convo)
        return;
    QString text;
    const QByteArray body =
        createRoomBody(convo, moderators, destructionTime, roomTitle, roomDescription, burnOnRead, &text);
    if (body.isEmpty()) {
        reportRoomError(OpCreate, convo->convoType == ZemvoConvo::Room, 0, 1,
                        tr("Could not create room, invalid settings."));
        return;
    }
    if (!sendCreateRoom(convo, body, text))
        reportRoomError(OpCreate, convo->convoType == ZemvoConvo::Room, 0, 1, tr("Could not create room."));
}

QByteArray ZemvoSecureRoomMgr::createRoomBody(ZemvoConvo *convo, const QStringList &moderators, int ttl,
                                              const QString &title, const QString &description, int bor,
                                              QString *text)
{
    ZemvoGroupControlCreateSecureRoom create(ZemvoControlMessage::CtlCreateRoom, moderators, ttl, title, description,
                                             bor, convo->vGroupID, FileVaultInfo{});
    if (!create.isValid())
        return {};
    create.parent = convo->currentRoomStateId();
    create.identifier = convo->computeIdStateKey();
    for (ZemvoUser *user : convo->membership().memberSnapshot()) {
        create.members.append(std::make_shared<RoomMemberEntry>(
            RoomMemberEntry{user->getServerIDHash(), user->getUserID(), user->signingKey()}));
        convo->updateMemberSigningKeyForHash(user->getServerIDHash(), user->signingKey());
    }
    if (std::shared_ptr<RoomMemberEntry> self = selfMemberEntry()) {
        create.members.append(self);
        convo->updateMemberSigningKeyForHash(self->serverIDHash, self->signingKey);
    }
    *text = controlDisplayText(getSelfUser(), &create);
    return create.serialize();
}

bool ZemvoSecureRoomMgr::sendCreateRoom(ZemvoConvo *convo, const QByteArray &body, const QString &text)
{
    auto *context =
        new ZemvoSendContext(ZemvoBodyContent::MsgType_Ctrl_CreateRoom, convo, body, QString(), nullptr, {}, false);
    context->setArgument(ArgDisplayText, text);
    context->setArgument(ArgVGroupID, convo->vGroupID);
    return send(context, &ZemvoSecureRoomMgr::createSecureRoomDone);
}

void ZemvoSecureRoomMgr::discardNewRoom(ZemvoConvo *convo)
{
    deleteConversation(convo, ZemvoConvo::RoomDeleted, true);
    startConvoBackup();
}

bool ZemvoSecureRoomMgr::createOrEditSucceeded(ZemvoSendContext *context)
{
    return !sendFailed(context) && context->compose && context->hasOutbox();
}

void ZemvoSecureRoomMgr::createSecureRoomDone(ZemvoSendContext *context)
{
    const QString text = context->getArgument(ArgDisplayText).toString();
    const QString vGroupID = context->getArgument(ArgVGroupID).toString();
    if (createOrEditSucceeded(context)) {
        qCDebug(lcControl) << "CREATE SECURE ROOM: Done";
        const std::lock_guard<std::recursive_mutex> locker(m_sentChangeLock);
        ZemvoOutbox *outbox = context->outbox();
        if (!text.isNull() && outbox) {
            QByteArray parent;
            QByteArray identifier;
            outbox->getRoomStateIds(parent, identifier);
            if (ZemvoConvo *convo = outbox->getConvo()) {
                convo->addNonAuthoritativeCtlMessageEvent(
                    ownSentEvent(outbox, identifier, ZemvoControlMessage::CtlCreateRoom));
                if (!identifier.isEmpty())
                    convo->setCurrentRoomStateId(identifier);
            }
            outbox->setBodyText(text, true, true);
        }
        startConvoBackup();
    } else {
        reportRoomError(OpCreate, vGroupID.startsWith(QLatin1Char('S')), context->apiStatus, context->result,
                        tr("Could not create room."));
        if (ZemvoConvo *convo = getConvoWithVGroupID(vGroupID))
            discardNewRoom(convo);
    }
    context->deleteLater();
}

} // namespace ZemvoCore
