#include "ZemvoContactRestoreContext.h"

#include "EnvironmentMgr.h"
#include "ZemvoAccount.h"
#include "ZemvoAppContext.h"
#include "ZemvoContactMan.h"
#include "ZemvoServicesLog.h"
#include "ZemvoSession.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserEnvironment.h"
#include "ZemvoUserList.h"

#include <QDebug>

using ZemvoCore::ZemvoContactMan;
using ZemvoCore::ZemvoUser;

namespace {

const QString kNoSession = QStringLiteral("Error getting contacts from backup, invalid zemvo session.");

bool needsProfile(ZemvoUser *user, bool messenger)
{
    if (messenger)
        return user->profileTimeStamp == 0;
    return (user->firstName.trimmed().isEmpty() && user->lastName.trimmed().isEmpty()) || user->profileTimeStamp == 0;
}

// A skipped row that the restore made goes again; one that was already
// listed stays as it was stored.
void dropIfNew(ZemvoUser *user)
{
    if (user->id() != -1)
        return;
    ZemvoUserList::instance().removeItem(user->userIDHash);
    ZemvoDBObject::deferredDelete(user);
}

// The filter of the merge: the signed-in user's own hash as a user ID is a
// corrupt entry, the compliance bot is never a contact; changed rows are
// saved (without a new backup mark) and counted.
int mergeRestored(const ZemvoCore::ZemvoRestoredContacts &restored, ZemvoContactMan *manager)
{
    ZemvoUser *self = ZemvoCore::getSelfUser();
    const QString selfHash = self ? self->getServerIDHash() : QString();
    const QString botName = ZemvoCore::ZemvoUserEnvironment::current().complianceBotName();
    const EnvironmentMgr *environment = EnvironmentMgr::instance();
    const bool messenger = environment && environment->editionType() == EnvironmentMgr::Messenger;
    QList<ZemvoUser *> profiles, statuses;
    int count = 0;
    for (ZemvoUser *user : restored.users) {
        const QString userId = user->getUserID();
        if (!selfHash.isEmpty() && userId == selfHash) {
            qCWarning(lcServices) << "CORRUPT USER IN RESTORE: Filtering invalid user with userID == self->serverIDHash.";
            dropIfNew(user);
            continue;
        }
        if (!userId.isNull() && !botName.isEmpty() && userId == botName) {
            dropIfNew(user);
            continue;
        }
        if (user->updatedFromServer) {
            user->setModified(true);
            user->Save();
            user->notifyChanged(false);
            ++count;
        }
        ZemvoUser *listed = static_cast<ZemvoUser *>(ZemvoUserList::instance().getItem(user->userIDHash));
        if (!listed)
            continue;
        if (needsProfile(listed, messenger) && (messenger || listed->getNetworkFlag() != 0))
            profiles << listed;
        if (!messenger && listed->getNetworkId().isEmpty())
            statuses << listed;
    }
    if (manager && !profiles.isEmpty())
        emit manager->signalGetProfile(profiles, false);
    if (manager && !statuses.isEmpty())
        emit manager->signalGetUserStatus(statuses);
    return count;
}

}

ZemvoContactRestoreOutcome restoreContactsFromBackup(const QByteArray &data)
{
    ZemvoContactRestoreOutcome outcome;
    ZemvoContactMan *manager = ZemvoContactMan::current();
    ZemvoCore::ZemvoAccount *account = ZemvoContactMan::account();
    if (!manager || !account) {
        outcome.status = -2;
        return outcome;
    }
    const std::optional<ZemvoCore::ZemvoRestoredContacts> restored =
        manager->parseContactBackup(data, &outcome.status, &outcome.error);
    if (!restored || outcome.status != 0) {
        qCInfo(lcServices) << "CONTACT RESTORE: Finished and empty contact backup restore";
    } else if (restored->version > 0 && account->bVersion >= restored->version) {
        qCInfo(lcServices) << "CONTACT RESTORE: Finished and empty contact backup restore";
    } else {
        qCInfo(lcServices).noquote() << "CONTACT RESTORE: Adding users from backup (contains "
                                            + QString::number(restored->users.size()) + " users)";
        outcome.updated = mergeRestored(*restored, manager);
        account->bVersion = restored->version;
        account->setModified(true);
        account->Save();
        qCInfo(lcServices).noquote() << "CONTACT RESTORE: " + QString::number(outcome.updated) + " users updated.";
    }
    if (restored && outcome.status == 0 && restored->created > account->restoredContactBackup) {
        account->restoredContactBackup = restored->created;
        account->setModified(true);
        account->Save();
    }
    if (outcome.status == 0) {
        account->wasSynced = false;
        account->setModified(true);
        account->Save();
        manager->clearNeedsBackup();
    }
    return outcome;
}

ZemvoContactRestoreContext::ZemvoContactRestoreContext()
    : ZemvoRequestContext(ZemvoRequestType::ContactRestore, 0)
{
    qRegisterMetaType<ZemvoContactRestoreContext *>("ZemvoContactRestoreContext*");
}

ZemvoHttpRequest *ZemvoContactRestoreContext::makeRequest()
{
    ZemvoContactMan *manager = ZemvoContactMan::current();
    int status = 0;
    const QString text = manager ? manager->contactBackupString(&status) : QString();
    if (text.isEmpty()) {
        qCWarning(lcServices).noquote() << kindName() + ": Can't generate get request string.";
        return nullptr;
    }
    return makeSessionTextRequest(ZemvoAppContext::getContactsURL(), text);
}

void ZemvoContactRestoreContext::processResponse()
{
    if (!ZemvoCore::ZemvoSession::activeSession()) {
        qCWarning(lcServices).noquote() << kindName() + ": " + kNoSession;
        resultText = kNoSession;
        apiStatus = -2;
        emit signalRequestCompleted(this);
        return;
    }
    const ZemvoContactRestoreOutcome outcome = restoreContactsFromBackup(data);
    apiStatus = outcome.status;
    updatedCount = outcome.updated;
    if (apiStatus == 0) {
        qCInfo(lcServices).noquote() << kindName() + ": Restore Succeeded.";
        if (updatedCount == 0)
            emit signalEmptyContactBackupRestored();
    } else {
        resultText = outcome.error.isEmpty() ? statusText() : outcome.error;
        qCWarning(lcServices).noquote() << kindName() + ": Restore failed. Error = " + resultText;
    }
    emit signalRequestCompleted(this);
}

bool ZemvoContactRestoreContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}

int restoreContactsFromFrame(const QByteArray &blob)
{
    if (!blob.isEmpty())
        return restoreContactsFromBackup(blob).status;
    ZemvoCore::ZemvoContactMan *manager = ZemvoCore::ZemvoContactMan::current();
    if (!manager)
        return 1;
    QMetaObject::invokeMethod(manager, [manager]() { manager->startContactRestore(manager); }, Qt::QueuedConnection);
    return 0;
}
