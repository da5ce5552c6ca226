#include "ZemvoDatabaseLoadContext.h"

#include "DeviceBackup.pb.h"
#include "DeviceTransferStats.h"
#include "ZemvoCapacityTestUsers.h"
#include "ZemvoContactBackup.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoBackup.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoGuardMgr.h"
#include "ZemvoMessageEnvironment.h"
#include "ZemvoProcessValues.h"
#include "ZemvoServicesLog.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserList.h"

#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlError>

ZemvoDatabaseLoadContext::ZemvoDatabaseLoadContext(bool onDemand, bool dump, int id)
    : ZemvoRequestContext(ZemvoRequestType::DatabaseLoad, id)
    , onDemandCaching(onDemand)
    , dumpDatabase(dump)
{
    qRegisterMetaType<ZemvoDatabaseLoadContext *>("ZemvoDatabaseLoadContext*");
    localJob = true;
}

ZemvoDatabaseLoadContext::ZemvoDatabaseLoadContext(DeviceBackup *backup, DeviceTransferStats *stats, bool onDemand,
                                                   bool dump, int id)
    : ZemvoDatabaseLoadContext(onDemand, dump, id)
{
    deviceBackup = backup;
    restoreStats = stats;
}

bool ZemvoDatabaseLoadContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}

void ZemvoDatabaseLoadContext::logDeleted(int count, const char *what) const
{
    if (count > 0)
        qCInfo(lcServices).noquote().nospace() << kindName() << ": deleted " << count << what;
}

void ZemvoDatabaseLoadContext::cleanMessages()
{
    logDeleted(ZemvoDBAdapter::queryDeleteDeleteInvalidMessageTypes(), " invalid message types.");
    logDeleted(ZemvoDBAdapter::queryDeleteDuplicateMessages(), " duplicate messages.");
    logDeleted(ZemvoDBAdapter::queryDeleteOldMessage(ZemvoCore::ZemvoMessageEnvironment::currentClockTime()),
               " expired messages.");
    logDeleted(ZemvoDBAdapter::deleteInboxMessageStubs(), " undownloaded messages.");
}

// The contacts first (the conversations name their members and senders by
// them), then the conversations: the rooms before the one-to-one ones. Both
// are written in one transaction on this thread's connection: a step that
// fails rolls back the whole restore, so the store keeps the contacts and
// conversations it had before it (conversations restored without their
// members would name users the store does not have).
bool ZemvoDatabaseLoadContext::restoreDeviceBackup()
{
    DeviceTransferStats fallback;
    DeviceTransferStats &stats = restoreStats ? *restoreStats : fallback;
    stats.timer.restart();
    QSqlDatabase db = ZemvoDBAdapter::getDatabase();
    if (!beginRestore(db)) {
        stats.result = 0;
        stats.errorText = QStringLiteral("The device backup could not be restored: ") + db.lastError().text();
        return failRestore(stats);
    }
    ZemvoCore::ZemvoContactBackupResult contacts;
    const bool imported = ZemvoCore::importUsersFromContactBackup(deviceBackup->contactbackup(), contacts);
    stats.contactVersion = qint64(deviceBackup->contactbackup().version());
    stats.contacts = contacts.count;
    stats.result = imported ? 1 : 0;
    stats.errorText = contacts.errorText;
    if (!imported)
        return undoRestore(db, contacts, stats);
    ZemvoCore::ZemvoConvoBackupResult convos;
    const bool restored = ZemvoCore::restoreConvoBackup(deviceBackup->convobackup(), convos, false);
    stats.result = restored ? 1 : 0;
    stats.errorText = convos.errorText;
    stats.platform = convos.platform;
    stats.oneToOneConvos = convos.oneToOneConvos;
    stats.rooms = convos.rooms;
    stats.groups = convos.groups;
    stats.messages = convos.messages;
    if (!restored)
        return undoRestore(db, contacts, stats);
    if (!commitRestore(db)) {
        stats.result = 0;
        stats.errorText = QStringLiteral("The device backup could not be restored: ") + db.lastError().text();
        return undoRestore(db, contacts, stats);
    }
    stats.phase1Ms = stats.timer.restart();
    stats.logReport();
    return true;
}

bool ZemvoDatabaseLoadContext::beginRestore(QSqlDatabase &db)
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    return db.isValid() && db.transaction();
}

bool ZemvoDatabaseLoadContext::commitRestore(QSqlDatabase &db)
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    return db.commit();
}

// The rows go back to what they were; in memory, the users the import made
// leave the list and the ones it changed are read back from their rows.
bool ZemvoDatabaseLoadContext::undoRestore(QSqlDatabase &db, const ZemvoCore::ZemvoContactBackupResult &contacts,
                                           const DeviceTransferStats &stats)
{
    {
        QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
        db.rollback();
    }
    for (ZemvoCore::ZemvoUser *user : contacts.added) {
        if (!user)
            continue;
        if (ZemvoUserList::instance().getItem(user->userIDHash) == user)
            ZemvoUserList::instance().removeItem(user->userIDHash);
        user->setId(-1);
        ZemvoDBObject::deferredDelete(user);
    }
    for (ZemvoCore::ZemvoUser *user : contacts.updated) {
        if (user)
            user->load();
    }
    return failRestore(stats);
}

bool ZemvoDatabaseLoadContext::failRestore(const DeviceTransferStats &stats)
{
    result = -1;
    resultText = stats.errorText;
    qCInfo(lcServices).noquote().nospace() << kindName() << resultText;
    emit signalRequestCompleted(this);
    return false;
}

// A store that cannot be read stays as it is: the sign-in stops on the
// failure rather than receive into a part of it.
bool ZemvoDatabaseLoadContext::failLoad(const QString &text)
{
    result = -1;
    resultText = text;
    qCCritical(lcServices).noquote() << kindName() + ": load failed, " + text;
    emit signalRequestCompleted(this);
    return false;
}

// Users first: the conversations and messages loaded after them find their
// members and senders in the list.
bool ZemvoDatabaseLoadContext::executeJob()
{
    qCInfo(lcServices).noquote() << kindName() + ": loading users and devices.";
    if (deviceBackup) {
        if (!restoreDeviceBackup())
            return false;
    } else {
        if (!ZemvoCore::loadAllUsers(dumpDatabase))
            return failLoad(QStringLiteral("the stored users could not be read."));
        cleanMessages();
        qCInfo(lcServices).noquote()
            << kindName()
                   + (onDemandCaching ? QStringLiteral(": loading convos. (ON-DEMAND MESSAGE CACHING ENABLED)")
                                      : QStringLiteral(": loading convos. (ALL MESSAGES CACHED)"));
        if (!ZemvoCore::ZemvoConvo::loadAllConvos(onDemandCaching, dumpDatabase))
            return failLoad(QStringLiteral("the stored conversations could not be read."));
    }
    const ZemvoProcessValues &values = ZemvoProcessValues::instance();
    if (values.convoDump) {
        if (ZemvoCore::ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(values.convoDumpGroupId))
            ZemvoCore::ZemvoConvo::dumpInfo(convo, true);
    }
    if (values.capacityTest && values.capacityTestUsers > 0) {
        qCDebug(lcServices).noquote().nospace() << kindName() << ": generating " << values.capacityTestUsers
                                                << " additional test users for capacity testing.";
        ZemvoCore::generateTestUsers(values.capacityTestUsers);
    }
    // The self user's level, known from the sign-in, reaches the loaded
    // conversations.
    if (ZemvoCore::ZemvoGuardMgr *guard = ZemvoCore::ZemvoGuardMgr::installed())
        guard->applySelfLevel();
    result = 1;
    qCInfo(lcServices).noquote() << kindName() + ": load complete.";
    emit signalRequestCompleted(this);
    return true;
}
