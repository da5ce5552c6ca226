// The list of conversations: loading it with its repairs, releasing it,
// deleting a conversation with all its rows, look-ups and derived values.
#include "ZemvoConvo.h"

#include "ZemvoControlContent.h"
#include "ZemvoConvoList.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"
#include "ZemvoLogger.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoStoreLog.h"
#include "ZemvoUser.h"

#include <QCryptographicHash>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <atomic>

namespace ZemvoCore {

namespace N = ZemvoDBNames;

namespace {

std::atomic<int> g_loaded[3];
// How the last load cached messages; a conversation loaded later does the same.
std::atomic<bool> g_onDemand{false};

// Deleted conversations stay readable (their reason) until the database
// closes; guarded by the database mutex.
QList<ZemvoConvo *> &deletedConvos()
{
    static QList<ZemvoConvo *> convos;
    return convos;
}

QList<ZemvoConvo *> listedConvos()
{
    QList<ZemvoConvo *> convos;
    ZemvoConvoList &list = ZemvoConvoList::instance();
    for (const QString &key : list.getKeys()) {
        if (auto *convo = dynamic_cast<ZemvoConvo *>(list.getItem(key)))
            convos << convo;
    }
    return convos;
}

void removeRows(const QString &table, const QString &column, int rowId)
{
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(table, column));
    query.addBindValue(rowId);
    if (!query.exec())
        qCWarning(lcStore).noquote() << "deleteConvoEverywhere:" << table << query.lastError().text();
}

QString roomStateLabel(bool isLocal, int controlType)
{
    return (isLocal ? QStringLiteral("local ") : QStringLiteral("remote "))
           + ZemvoControlContent::kindText(ZemvoControlContent::kindForMessageType(controlType));
}

} // namespace

ZemvoConvoList *getConvoList()
{
    return &ZemvoConvoList::instance();
}

int ZemvoConvo::loadedCount(int type)
{
    return type >= 0 && type < 3 ? g_loaded[type].load() : 0;
}

// ---- loading and releasing ----

// Conversations a look-up listed already stay as they are.
bool ZemvoConvo::loadAllConvos(bool onDemand, bool dump)
{
    ZemvoConvoList &list = ZemvoConvoList::instance();
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    g_onDemand = onDemand;
    if (list.count() == 0) {
        for (auto &count : g_loaded)
            count = 0;
    }
    QList<int> ids;
    {
        QSqlQuery query(ZemvoDBAdapter::getDatabase());
        query.exec(QStringLiteral("SELECT _id, vGroupID from Zemvo_Convo ORDER BY lastTimestamp DESC"));
        while (query.next()) {
            const QString vGroupID = query.value(1).toString();
            if (vGroupID.isEmpty() || !list.getItem(vGroupID))
                ids << query.value(0).toInt();
        }
        // A read that broke off (a damaged page) must not pass for a
        // store with fewer conversations.
        if (!query.isActive() || query.lastError().isValid()) {
            qCCritical(lcStore) << "ZemvoConvo::loadAllConvos, Error=" << query.lastError().text();
            return false;
        }
    }
    for (int rowId : qAsConst(ids)) {
        // The room-state messages the rooms keep must outlive their expiry.
        if (ZemvoConvo *convo = listStoredConvo(rowId, onDemand, dump))
            convo->syncMgr.markEventMessagesSkipCleanup();
    }
    if (onDemand)
        cacheNewestMessages();
    return true;
}

// One stored conversation into the list, repaired and cached; null when
// the row is invalid (and then deleted). Under the database lock.
ZemvoConvo *ZemvoConvo::listStoredConvo(int rowId, bool onDemand, bool dump)
{
    auto *convo = new ZemvoConvo(rowId);
    if (dump)
        dumpInfo(convo, false);
    if (convo->bor == -1) {
        qCWarning(lcStore).noquote() << "Convo" << convo->vGroupID << "has BOR of -1! Setting to 0";
        convo->bor = 0;
        convo->saveAndNotifyChanged();
    }
    if (convo->convoType == Group) {
        const QList<ZemvoUser *> keyed = convo->getKeyedMembers();
        if (convo->moderatorSnapshot().size() != keyed.size()) {
            qCWarning(lcStore) << "WARNING (patching group convo): moderator count != members count!";
            {
                ZemvoWriteLocker hold(convo->moderatorsLock);
                convo->moderators = keyed;
                convo->masterOfRoom = false;
                for (ZemvoUser *user : keyed) {
                    if (convo->selfUser && user->userIDHash == convo->selfUser->userIDHash)
                        convo->masterOfRoom = true;
                }
            }
            // The stored moderators are replaced too, or the next load
            // would patch the group again.
            convo->setModified(true);
            convo->Save();
            convo->saveModeratorsDb(true);
            ZemvoConvoList::instance().notifyChangedItem(convo, false);
        }
    }
    if (convo->vGroupID.isEmpty()) {
        qCWarning(lcStore) << "REMOVING INVALID CONVO FROM DB: No VGroupID";
        deleteConvoEverywhere(convo, RemovedInvalid, true);
        return nullptr;
    }
    ZemvoConvoList::instance().insertItem(convo->vGroupID, convo);
    if (convo->convoType != OneToOne)
        convo->syncMgr.loadAllDbMsgEvents(convo->id(), convo);
    if (onDemand) {
        const int before = convo->messages.count();
        convo->cacheOlderMessages(0, -1);
        if (convo->messages.count() == before && !convo->isFullyCached())
            convo->loadLastActiveCall();
    } else {
        convo->cacheOlderMessages(0, 0);
    }
    if (convo->convoType >= 0 && convo->convoType < 3)
        ++g_loaded[convo->convoType];
    return convo;
}

// Receivers of the queued deleted-item signal may still read a
// conversation, so each one goes to the deferred release like the users.
void ZemvoConvo::releaseAllConvos()
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    for (ZemvoConvo *convo : qAsConst(deletedConvos()))
        ZemvoDBObject::deferredDelete(convo);
    deletedConvos().clear();
    ZemvoConvoList &list = ZemvoConvoList::instance();
    for (const QString &key : list.getKeys()) {
        auto *convo = dynamic_cast<ZemvoConvo *>(list.removeItem(key));
        if (!convo)
            continue;
        convo->releaseCachedMessages(false);
        ZemvoDBObject::deferredDelete(convo);
    }
}

void deleteConvoEverywhere(ZemvoConvo *convo, int reason, bool locally)
{
    if (!convo)
        return;
    convo->deleteReason = reason;
    convo->deletedLocally = locally;
    convo->releaseCachedMessages(true);
    const int rowId = convo->id();
    QMutexLocker held(&ZemvoDBAdapter::databaseMutex());
    {
        QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
        QSqlDatabase db = ZemvoDBAdapter::getDatabase();
        const bool ownTransaction = db.transaction();
        removeRows(N::Zemvo_Message, N::Message::convo, rowId);
        removeRows(N::Zemvo_ConvoUser, N::ConvoUser::convo, rowId);
        removeRows(N::Zemvo_RoomMaster, N::RoomMaster::room, rowId);
        removeRows(N::Zemvo_SyncMsgEvents, N::SyncMsgEvents::convoID, rowId);
        if (ownTransaction && !db.commit())
            db.rollback();
    }
    // The vault row goes with its files before the conversation row, whose
    // deletion would cascade to it and leave the pinned files on disk.
    convo->vault = ZemvoVaultRef();
    convo->clearFileVaultDb(true);
    {
        QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
        removeRows(N::Zemvo_Convo, N::Convo::_id, rowId);
    }
    if (!convo->vGroupID.isEmpty() && ZemvoConvoList::instance().getItem(convo->vGroupID) == convo)
        ZemvoConvoList::instance().removeItem(convo->vGroupID);
    convo->markReleased();
    deletedConvos().append(convo);
}

namespace {

ZemvoConvo *listedConvo(const QString &groupID)
{
    for (ZemvoConvo *convo : listedConvos()) {
        if (convo->vGroupID == groupID)
            return convo;
    }
    return nullptr;
}

int storedConvoRow(const QString &groupID)
{
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(N::Convo::_id, N::Zemvo_Convo, N::Convo::vGroupID));
    query.addBindValue(groupID);
    return query.exec() && query.next() ? query.value(0).toInt() : -1;
}

} // namespace

// A stored conversation that is not listed yet (nothing loaded the list, or
// not yet) is loaded, so nobody makes a second row for its id. The database
// lock makes threads asking at once load it once.
ZemvoConvo *getConvoWithVGroupID(const QString &groupID)
{
    if (groupID.isEmpty())
        return nullptr;
    if (ZemvoConvo *listed = listedConvo(groupID))
        return listed;
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    if (ZemvoConvo *listed = listedConvo(groupID))
        return listed;
    if (!ZemvoDBAdapter::isOpen())
        return nullptr;
    const int rowId = storedConvoRow(groupID);
    return rowId == -1 ? nullptr : ZemvoConvo::listStoredConvo(rowId, g_onDemand, false);
}

QString ZemvoConvo::findGroupConvoWithMembers(const QList<ZemvoUser *> &users)
{
    ZemvoConvoList &list = ZemvoConvoList::instance();
    const QList<ZemvoDBObject *> items = list.lockAndGetItems(false);
    QString found;
    for (ZemvoDBObject *item : items) {
        auto *convo = dynamic_cast<ZemvoConvo *>(item);
        if (!convo || convo->convoType != Group)
            continue;
        const QList<ZemvoUser *> members = convo->memberSnapshot();
        if (members.size() != users.size())
            continue;
        const bool all = std::all_of(users.begin(), users.end(), [&members](ZemvoUser *wanted) {
            return wanted && std::any_of(members.begin(), members.end(), [wanted](ZemvoUser *member) {
                       return member->getUserID() == wanted->getUserID();
                   });
        });
        if (all) {
            found = convo->vGroupID;
            break;
        }
    }
    list.unlock();
    return found;
}

// ---- names and keys ----

QString createConvoNameForGroup(ZemvoConvo *convo)
{
    if (!convo) {
        qCWarning(lcStore) << "createConvoNameForGroup Error, convo is null";
        return QString();
    }
    if (convo->convoType != ZemvoConvo::Group) {
        qCWarning(lcStore) << "createConvoNameForGroup Error, convo is not a group convo";
        return QString();
    }
    const QString name = convo->getVGroupTag();
    if (!name.isEmpty())
        return name;
    QList<ZemvoUser *> members = convo->memberSnapshot();
    std::sort(members.begin(), members.end(),
              [](ZemvoUser *a, ZemvoUser *b) { return a->getUserID() < b->getUserID(); });
    QStringList names;
    for (ZemvoUser *member : qAsConst(members))
        names << member->getDisplayName(true);
    return names.join(QStringLiteral(", "));
}

QStringList ZemvoConvo::getMentionList()
{
    if (convoType == OneToOne)
        return {};
    QStringList handles;
    for (ZemvoUser *member : getKeyedMembers())
        handles << member->getMentionNames();
    std::sort(handles.begin(), handles.end());
    handles.prepend(QStringLiteral("@all"));
    return handles;
}

QByteArray ZemvoConvo::computeIdStateKey()
{
    QCryptographicHash hash(QCryptographicHash::Sha3_512);
    hash.addData(roomStateId.isEmpty() ? QByteArray("0") : roomStateId);
    hash.addData(QByteArray::fromHex(ZemvoSessionSeal::sessionAppID().toLatin1()));
    ZemvoUser *self = getSelfUser();
    hash.addData(QByteArray::fromHex(self ? self->getServerIDHash().toLatin1() : QByteArray()));
    return hash.result();
}

// Rooms compare these hashes between devices: SHA-256 in hex of the first
// five characters of the trimmed, lower-cased name, as the session's
// hashToHex(text, 1, no salt) computes it.
QString ZemvoConvo::getVGroupTagHash()
{
    const QString name = getVGroupTag().toLower().trimmed();
    if (name.isEmpty())
        return QString();
    const QString cut = QString::fromLatin1(name.left(5).trimmed().toLatin1());
    return QString::fromLatin1(QCryptographicHash::hash(cut.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool ZemvoConvo::verifyRoomStateParent(int controlType, bool isLocal, const QByteArray &parent,
                                       const QByteArray &newState)
{
    const QByteArray current = roomStateId;
    if (parent.isEmpty() || current.isEmpty())
        return true;
    const QString label = roomStateLabel(isLocal, controlType);
    if (controlType == 1 || parent == current) {
        const QString ending = controlType == 1 ? QStringLiteral("): new state will be applied to room/group.")
                                                : QStringLiteral("): new state will be applied to room/group..");
        qCInfo(lcStore).noquote().nospace() << "ROOM STATE UPDATE CONFIRM (" << label << ending
                                            << "\n\tRoom State (new state   ) = " << newState.toHex()
                                            << "\n\tRoom State (parent state) = " << parent.toHex();
        return true;
    }
    qCWarning(lcStore).noquote().nospace()
        << "ROOM STATE UPDATE MISMATCH (" << label
        << "): current state does not match, but is applied to room/group (for preliminary shake-out tests)"
        << "\n\tRoom State (new state from request   ) = " << newState.toHex()
        << "\n\tRoom State (parent state from request) = " << parent.toHex()
        << "\n\tRoom State (parent state from local  ) = " << current.toHex();
    return false;
}

// Keys in the dump are public signing keys; user IDs and names pass the
// redaction switch. Cached messages have no dump of their own yet, so
// withMessages lists their ids.
void ZemvoConvo::dumpInfo(ZemvoConvo *convo, bool withMessages)
{
    if (!convo)
        return;
    auto line = [](const QString &text) { qCDebug(lcStore).noquote() << text; };
    auto id = [](ZemvoUser *user) { return ZemvoLogger::redacted(user->getUserID()); };
    const QString separator = QString(8, QLatin1Char(' ')) + QString(78, QLatin1Char('-'));
    line(QStringLiteral("CONVO INFO: Id: %1, VGroupID: %2, VGroupTag: %3, TTL: %4")
             .arg(convo->id())
             .arg(convo->vGroupID, ZemvoLogger::redacted(convo->getVGroupTag()))
             .arg(convo->destructTime));
    for (ZemvoUser *member : convo->memberSnapshot())
        line(QStringLiteral("        USER   INFO: ") + id(member));
    line(separator);
    if (convo->convoType == Room) {
        QList<QByteArray> moderatorKeys;
        for (ZemvoUser *moderator : convo->moderatorSnapshot()) {
            moderatorKeys << moderator->signingKey;
            line(QStringLiteral("        MODERATORS INFO: %1, Hash: %2")
                     .arg(id(moderator), moderator->getServerIDHash()));
            line(QStringLiteral("            UserSKey=") + QString::fromLatin1(moderator->signingKey.toHex()));
        }
        line(separator);
        ZemvoUser *self = getSelfUser();
        for (ZemvoUser *member : convo->getKeyedMembers()) {
            const ZemvoMemberKeyEntry *entry = convo->getMemberSigningKeyEntry(member);
            const QString pad(21, QLatin1Char(' '));
            if (member == self) {
                line(QStringLiteral("        MEMBER INFO: ") + id(member));
                line(pad + QStringLiteral("UserSKey=") + QString::fromLatin1(member->signingKey.toHex()));
            } else if (entry) {
                QString validity = QStringLiteral("NOT A CURRENT MODERATOR!");
                if (entry->signingKey == member->signingKey)
                    validity = QStringLiteral("Equal to member's Skey");
                else if (moderatorKeys.contains(entry->signingKey))
                    validity = QStringLiteral("VALID");
                line(QStringLiteral("        MEMBER INFO: %1, MemberValidity: %2").arg(id(member), validity));
                line(pad + QStringLiteral("MbrValSKey=") + QString::fromLatin1(entry->signingKey.toHex()));
            }
        }
        for (ZemvoUser *member : convo->memberSnapshot()) {
            if (convo->getMemberSigningKeyEntry(member))
                continue;
            line(QStringLiteral("        MEMBER INFO: %1, MemberValidity: NOT SET!").arg(id(member)));
            line(QString(21, QLatin1Char(' ')) + QStringLiteral("UserSKey=")
                 + QString::fromLatin1(member->signingKey.toHex()));
        }
        line(separator);
    }
    if (withMessages) {
        line(QStringLiteral("        MESSAGE INFO DUMP: "));
        for (const QString &key : convo->messages.getKeys())
            line(QStringLiteral("            ") + key);
        line(separator);
    }
}

} // namespace ZemvoCore
