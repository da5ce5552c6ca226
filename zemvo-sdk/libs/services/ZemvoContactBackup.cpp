/*
 * Converts between user rows and the ContactBackup message, and between that message and sealed
 * bytes. On the way out, fill() builds contacts through backupContactFromUser(), and serialize()
 * wraps and seals the result. On the way in, open() yields a message and restore() passes each
 * contact to restoreContact(), which collects the rows in users. The export and import functions
 * run the same steps on an unsealed message and report counts. With deferred saving the rows come
 * back unsaved, so whoever asked for that has to store them.
 */
#include "ZemvoContactBackup.h"

#include "ContactBackup.pb.h"
#include "ZemvoDBNames.h"
#include "ZemvoLogger.h"
#include "ZemvoBackupEnvelope.h"
#include "ZemvoProtoSerializer.h"
#include "ZemvoRemoteSeal.h"
#include "ZemvoServicesLog.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserList.h"

#include <QCoreApplication>
#include <QDebug>

namespace ZemvoCore {

namespace {

QString selfServerIdHash()
{
    ZemvoUser *self = getSelfUser();
    return self ? self->getServerIDHash() : QString();
}

// User IDs and names pass through here before they reach the log.
QString shown(const QString &value)
{
    return ZemvoLogger::redacted(value);
}

void logIgnored(const char *why, const QString &id, const QString &idHash, const QString &name,
                const QString &customName)
{
    qCCritical(lcServices) << "CONTACT IGNORED FROM RESTORE BACKUP:" << why << "\n\tUserId/Alias = " << shown(id)
                           << "\n\tUserId Hash  = " << idHash << "\n\tName         = " << shown(name)
                           << "\n\tCustom Name  = " << shown(customName);
}

} // namespace

ZemvoContactBackup::ZemvoContactBackup(const QList<ZemvoUser *> &list, qint64 backupVersion, QObject *parent)
    : QObject(parent)
    , users(list)
    , version(backupVersion)
{
}

ZemvoContactBackup::ZemvoContactBackup(const ContactBackup &backup, QObject *parent, bool deferSave)
    : QObject(parent)
    , m_deferSave(deferSave)
{
    restore(backup);
}

ZemvoContactBackup::ZemvoContactBackup(const QByteArray &encrypted, QObject *parent, bool deferSave)
    : QObject(parent)
    , m_deferSave(deferSave)
{
    ContactBackup backup;
    opened = open(encrypted, &backup);
    restore(backup);
}

bool ZemvoContactBackup::open(const QByteArray &encrypted, ContactBackup *backup)
{
    // A newestRestored of 0 sets no lower bound for creation values of 0 and above, so this
    // overload does not refuse a backup for its age.
    return open(encrypted, 0, backup).ok;
}

ZemvoOpenedContactBackup ZemvoContactBackup::open(const QByteArray &encrypted, qint64 newestRestored,
                                                  ContactBackup *backup)
{
    const ZemvoBackupEnvelope::Opened opened = ZemvoBackupEnvelope::openSealed(
        encrypted, ZemvoBackupEnvelope::Kind::Contacts, newestRestored, backup, "CONTACT RESTORE");
    ZemvoOpenedContactBackup result;
    result.ok = opened.ok;
    result.created = opened.created;
    result.error = opened.error;
    return result;
}

ZemvoContactBackup::~ZemvoContactBackup() = default;

// Null users are skipped and counted neither as written nor as failed, so the two counts can add
// up to less than the list's size.
int ZemvoContactBackup::fill(ContactBackup *out, const QString &platformVersion)
{
    out->set_version(quint64(version));
    out->set_platformname("Windows");
    if (!platformVersion.isEmpty())
        out->set_platformversion(platformVersion.toStdString());
    int written = 0;
    int failed = 0;
    for (ZemvoUser *user : qAsConst(users)) {
        if (!user)
            continue;
        ContactBackup_Contact contact;
        // The contact is built in a local and copied into the message on success, so a user
        // refused halfway leaves no partial entry behind.
        if (backupContactFromUser(this, user, &contact)) {
            *out->add_contacts() = contact;
            ++written;
        } else {
            ++failed;
        }
    }
    failedCount = failed;
    qCInfo(lcServices) << "CONTACTS FOR BACKUP: Total Contacts Backed Up = " << written << ", Contacts Failed = "
                       << failed;
    return written;
}

QByteArray ZemvoContactBackup::serialize(const QString &platformVersion)
{
    ContactBackup backup;
    fill(&backup, platformVersion);
    QByteArray bytes;
    if (!ZemvoProtoSerializer::serialize(backup, &bytes))
        return QByteArray();
    // The creation value belongs to the envelope and is separate from the contact version inside
    // the message; the version is passed in to derive it.
    const qint64 created = ZemvoBackupEnvelope::nextCreated(ZemvoBackupEnvelope::Kind::Contacts, version);
    QByteArray wrapped = ZemvoBackupEnvelope::wrap(ZemvoBackupEnvelope::Kind::Contacts,
                                                   ZemvoBackupEnvelope::signedInAccount(), created, bytes);
    // Each plain buffer is zeroed right after the last call that reads it: bytes once the envelope
    // is built, wrapped once it is sealed. Moving a fill() up would wrap or seal zeros.
    bytes.fill('\0');
    const QByteArray sealed = wrapped.isEmpty() ? QByteArray() : ZemvoRemoteSeal::seal(wrapped);
    wrapped.fill('\0');
    return sealed;
}

// Replaces whatever users held before. The result is true even when contacts were refused, so
// callers that care must look at failedCount or compare sizes.
bool ZemvoContactBackup::restore(const ContactBackup &backup)
{
    users.clear();
    int restored = 0;
    int failed = 0;
    for (const ContactBackup_Contact &contact : backup.contacts())
        restoreContact(contact) ? ++restored : ++failed;
    failedCount = failed;
    // A message without a version gets 0, which parseContactBackup() does not compare with the
    // account's version.
    version = backup.has_version() ? qint64(backup.version()) : 0;
    qCInfo(lcServices) << "CONTACTS FOR RESTORE: Total Contacts Restored = " << restored << ", Contacts Failed = "
                       << failed;
    return true;
}

// Makes or updates one user row from one contact. A contact without an ID or an ID hash is refused
// before anything is hashed or sealed, because the row is found by hashes of both.
bool ZemvoContactBackup::restoreContact(const ContactBackup_Contact &contact)
{
    const QString idHash = QString::fromStdString(contact.idhash());
    const QString id = QString::fromStdString(contact.id());
    const QString name = QString::fromStdString(contact.name());
    const QString customName = QString::fromStdString(contact.customname());
    if (idHash.isEmpty() || id.isEmpty()) {
        logIgnored("Invalid UserId/Alias OR UserId Hash", id, idHash, name, customName);
        return false;
    }
    const QByteArray signingKey = QByteArray::fromStdString(contact.signingkey());
    // A verification status counts only together with a signing key. Status 2 with a key stays 2;
    // status 2 with an empty key becomes 0, and so does a number other than 1 or 2.
    const int stored = contact.has_verificationstatus() && !signingKey.isEmpty() ? int(contact.verificationstatus()) : 0;
    const int verification = stored == 1 || stored == 2 ? stored : 0;
    int status = 0;
    const QString aliasHash = ZemvoSessionSeal::secureAlias(id, &status);
    const QString rowHash = ZemvoSessionSeal::localUserHash(idHash);
    namespace U = ZemvoDBNames::User;
    // A sealed value is bound to its row hash and column, so rowHash must be computed before any
    // field is sealed. backupContactFromUser() opens the columns through the user's own
    // sealSite().
    auto site = [&rowHash](const QString &column) { return ZemvoUser::sealSite(rowHash, column); };
    ZemvoUserFields fields;
    fields.userIDHash = rowHash;
    fields.aliasHash = aliasHash;
    fields.secureUserID = ZemvoSessionSeal::sealString(site(U::UserIDSec), idHash);
    fields.alias = ZemvoSessionSeal::sealString(site(U::userAlias), id);
    fields.name = ZemvoSessionSeal::sealString(site(U::userNameSec), id);
    if (!signingKey.isEmpty())
        fields.sealedKey = ZemvoSessionSeal::sealBytes(site(U::userSigningKey), signingKey);
    fields.plainKey = signingKey;
    fields.customName = customName;
    fields.starred = contact.starred();
    fields.blocked = contact.blocked();
    fields.inactive = contact.inactive();
    fields.verification = verification;
    fields.fullUpdate = true;
    fields.stampTimeFound = true;
    fields.applyVerified = true;
    // Passed on so that getOrCreateUser() follows the same choice about saving as the name update
    // below.
    fields.deferSave = m_deferSave;
    // An empty row or alias hash means hashing gave nothing to identify the row by; no user is
    // looked up or made then, and the contact counts as failed.
    ZemvoUser *user = rowHash.isEmpty() || aliasHash.isEmpty() ? nullptr : getOrCreateUser(fields);
    if (!user) {
        logIgnored("error allocating for contact", id, idHash, name, customName);
        return false;
    }
    if (!name.isEmpty()) {
        const QPair<QString, QString> parts = splitBackupName(name);
        // An unchanged name leaves the row unmarked, which avoids a needless write.
        if (user->firstName != parts.first || user->lastName != parts.second) {
            user->firstName = parts.first;
            user->lastName = parts.second;
            user->updatedFromServer = true;
            user->setModified(true);
            // When saving is deferred the row stays marked as modified, and the caller stores it;
            // importUsersFromContactBackup() does so in bulk.
            if (!m_deferSave)
                user->Save();
        }
    }
    users.append(user);
    return true;
}

// The envelope's creation value is not known here and stays 0; parseContactBackup() fills it in
// afterwards.
ZemvoRestoredContacts ZemvoContactBackup::takeResult() const
{
    return ZemvoRestoredContacts{users, version};
}

// Fills the contact step by step and may return false after some fields are set, so the caller
// must discard the contact on false.
bool backupContactFromUser(ZemvoContactBackup *, ZemvoUser *user, ContactBackup_Contact *contact)
{
    if (!user)
        return false;
    const QString userId = user->getUserID();
    const QString hash = user->getServerIDHash();
    if (userId.isEmpty() || hash.isEmpty())
        qCCritical(lcServices) << "CONTACT ERRORS IN BACKUP:" << "\n\tUserId/Alias = " << shown(userId)
                               << "\n\tUserId Hash  = " << hash;
    if (userId.isEmpty() || user->userAlias.isEmpty())
        return false;
    // A row whose user ID equals the signed-in user's own server hash is corrupt, and is kept out
    // so that a restore does not bring it back.
    if (userId == selfServerIdHash()) {
        qCDebug(lcServices) << "CORRUPT USER IN BACKUP: Filtering invalid user with userID == self->serverIDHash.";
        return false;
    }
    contact->set_idhash(hash.toStdString());
    contact->set_id(userId.toStdString());
    QString name = user->getFullName();
    // Without a first or last name to build from, the sealed name column is opened instead; if
    // that is empty too, an empty name is written.
    if (name.isEmpty() && !user->userNameSec.isEmpty())
        name = ZemvoSessionSeal::openString(user->sealSite(ZemvoDBNames::User::userNameSec), user->userNameSec);
    contact->set_name(name.toStdString());
    if (!user->userCustomName.isEmpty())
        contact->set_customname(user->userCustomName.toStdString());
    // Either form of the key shows that the user has one, but the exported bytes come from the
    // sealed form. If it does not open, the whole contact is refused: written without its key, it
    // would lose its verification status on restore.
    if (!user->signingKey().isEmpty() || !user->sealedSigningKey().isEmpty()) {
        const QByteArray key =
            ZemvoSessionSeal::openBytes(user->sealSite(ZemvoDBNames::User::userSigningKey), user->sealedSigningKey());
        if (key.isEmpty()) {
            qCDebug(lcServices) << "backupContactFromUser: failed to decrypt user signing key!";
            return false;
        }
        contact->set_signingkey(key.toStdString());
    }
    contact->set_inactive(user->isInactiveFlag);
    contact->set_starred(user->isStarred);
    contact->set_blocked(user->isBlocked);
    contact->set_verificationstatus(user->Verified == ZemvoUser::StateRequested ? ContactBackup_Contact::PENDING
                                    : user->Verified == ZemvoUser::StateVerified ? ContactBackup_Contact::VERIFIED
                                                                                 : ContactBackup_Contact::UNVERIFIED);
    return true;
}

QPair<QString, QString> splitBackupName(const QString &name)
{
    // Empty parts are dropped, so extra blanks do not count as words: "Ann  Lee" gives ("Ann",
    // "Lee"), "Ann Mary Lee" gives ("Ann Mary Lee", ""), and a name of blanks gives two empty
    // strings.
    const QStringList parts = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    if (parts.size() == 2)
        return {parts.at(0), parts.at(1)};
    return {parts.join(QLatin1Char(' ')), QString()};
}

bool exportUsersToContactBackup(const QString &appVersion, qint64 version, ContactBackup &message,
                                ZemvoContactBackupResult &result)
{
    QList<ZemvoUser *> list;
    for (ZemvoDBObject *item : ZemvoUserList::instance().lockAndGetItems(true)) {
        // Listed objects that are not users are left out here, so they do not count against
        // success below.
        if (auto *user = dynamic_cast<ZemvoUser *>(item))
            list << user;
    }
    ZemvoContactBackup backup(list, version);
    const int written = backup.fill(&message, appVersion);
    result.version = version;
    result.count = written;
    // One refused user is enough to fail the export, though the message still holds the others.
    // With 9 of 10 written the text reads "1 of 10 contacts could not be written"; an empty list
    // succeeds with 0 of 0.
    result.success = written == list.size() ? 1 : 0;
    result.errorText = result.success ? QString()
                                      : QStringLiteral("%1 of %2 contacts could not be written")
                                            .arg(list.size() - written)
                                            .arg(list.size());
    return result.success == 1;
}

bool importUsersFromContactBackup(const ContactBackup &message, ZemvoContactBackupResult &result)
{
    // Saving is deferred so that the rows can be stored in bulk below instead of one by one.
    ZemvoContactBackup backup(message, nullptr, true);
    QList<ZemvoUser *> fresh, known;
    // An id of -1 marks a row that is not in the database yet and has to be inserted; rows with
    // another id are updated.
    for (ZemvoUser *user : qAsConst(backup.users))
        (user->id() == -1 ? fresh : known).append(user);
    const int stored = (fresh.isEmpty() ? 0 : ZemvoUser::bulkInsert(fresh))
                       + (known.isEmpty() ? 0 : ZemvoUser::bulkUpdate(known));
    // Counted from the message, not from the restored users, so a refused contact also fails the
    // import: 5 contacts with 1 refused and 4 stored give "1 of 5".
    const int expected = message.contacts_size();
    // Both lists are set even when the import fails, because the caller needs them to undo it.
    result.added = fresh;
    result.updated = known;
    result.version = backup.version;
    result.count = stored;
    result.success = stored == expected ? 1 : 0;
    result.errorText = result.success ? QString()
                                      : QStringLiteral("%1 of %2 contacts could not be stored")
                                            .arg(expected - stored)
                                            .arg(expected);
    return result.success == 1;
}

} // namespace ZemvoCore
