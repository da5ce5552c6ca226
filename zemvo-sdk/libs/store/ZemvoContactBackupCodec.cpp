/*
 * Moves the stored users into a contact backup message and back, leaving the field mapping to the
 * codec passed in. Both directions compare the number really written or stored with the number of
 * users, so a partial run counts as a failure, and the return value repeats result.success.
 */
#include "ZemvoContactBackupCodec.h"

#include "ZemvoUser.h"
#include "ZemvoUserList.h"

namespace ZemvoCore {

bool exportUsersToContactBackup(ZemvoContactBackupCodec &codec, const QString &appVersion, qint64 version,
                                ContactBackup &message, ZemvoContactBackupResult &result)
{
    QList<ZemvoUser *> users;
    // The list yields base objects; the cast keeps the users and skips anything else.
    for (ZemvoDBObject *item : ZemvoUserList::instance().lockAndGetItems(true)) {
        if (auto *user = dynamic_cast<ZemvoUser *>(item))
            users << user;
    }
    int written = codec.writeContacts(users, version, appVersion, message);
    result.version = version;
    result.count = written;
    // With no users at all, 0 equals 0 and the export succeeds.
    result.success = written == users.size() ? 1 : 0;
    result.errorText = result.success ? QString()
                                      : QStringLiteral("%1 of %2 contacts could not be written")
                                            .arg(users.size() - written)
                                            .arg(users.size());
    return result.success == 1;
}

bool importUsersFromContactBackup(ZemvoContactBackupCodec &codec, const ContactBackup &message,
                                  ZemvoContactBackupResult &result)
{
    qint64 version = -1;
    QList<ZemvoUser *> users = codec.readContacts(message, version);
    // An empty message skips the insert and still succeeds, with a count of 0.
    int stored = users.isEmpty() ? 0 : ZemvoUser::bulkInsert(users);
    result.version = version;
    result.count = stored;
    result.success = stored == users.size() ? 1 : 0;
    result.errorText = result.success ? QString()
                                      : QStringLiteral("%1 of %2 contacts could not be stored")
                                            .arg(users.size() - stored)
                                            .arg(users.size());
    return result.success == 1;
}

} // namespace ZemvoCore
