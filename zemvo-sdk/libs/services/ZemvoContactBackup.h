#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <memory>

class ContactBackup;
class ContactBackup_Contact;

namespace ZemvoCore {

class ZemvoUser;

// The users of a restored contact backup and the backup's version.
struct ZemvoRestoredContacts {
    QList<ZemvoUser *> users; // listed rows, not owned
    qint64 version = 0;
    qint64 created = 0; // the envelope's creation value (0 before the envelope)
};

// A server backup opened for the signed-in account.
struct ZemvoOpenedContactBackup {
    bool ok = false;
    qint64 created = 0;
    QString error; // why it was refused
};

// Turns the user's contacts into a ContactBackup message and back. The
// server backup is the serialised message sealed under the account's remote
// storage key, which every device of the account derives from its root
// keys: another installation of the same user opens it, the server cannot.
// Values kept in user rows are sealed with the local key as everywhere in
// the store. Lives for one backup or one restore; holds no lock.
class ZemvoContactBackup : public QObject
{
    Q_OBJECT
public:
    // For a backup of the users (not owned).
    ZemvoContactBackup(const QList<ZemvoUser *> &users, qint64 version, QObject *parent = nullptr);
    // Restores at once from a parsed message (device hand-over). deferSave:
    // the rows are made but not stored (the caller bulk-saves them).
    ZemvoContactBackup(const ContactBackup &backup, QObject *parent = nullptr, bool deferSave = false);
    // Opens a server backup and restores at once; one that does not open or
    // parse restores nothing and has version 0.
    ZemvoContactBackup(const QByteArray &encrypted, QObject *parent = nullptr, bool deferSave = false);
    // Opens a server backup into *backup; false when it does not open or
    // parse.
    static bool open(const QByteArray &encrypted, ContactBackup *backup);
    // The same, refusing a backup of another kind or account, or one created
    // before newestRestored (ZemvoBackupEnvelope).
    static ZemvoOpenedContactBackup open(const QByteArray &encrypted, qint64 newestRestored, ContactBackup *backup);
    ~ZemvoContactBackup() override;

    // Writes version, platform and one contact per user that can be backed
    // up; returns how many were written.
    int fill(ContactBackup *out, const QString &platformVersion);
    // The sealed serialised message; empty when it cannot be made.
    QByteArray serialize(const QString &platformVersion);
    bool restore(const ContactBackup &backup);
    ZemvoRestoredContacts takeResult() const;

    QList<ZemvoUser *> users;
    qint64 version = 0;
    int failedCount = 0;
    bool opened = true; // false: a server backup that did not open or parse

private:
    bool restoreContact(const ContactBackup_Contact &contact);

    bool m_deferSave = false;
};

// One contact from one user; false when the user is skipped (no user, no
// user ID or alias, the signed-in user's hash as user ID, a signing key that
// does not open).
bool backupContactFromUser(ZemvoContactBackup *backup, ZemvoUser *user, ContactBackup_Contact *contact);

// Splits a stored full name at blanks into (first, last): one word is the
// first name, two are first and last, three or more all go to the first
// name joined by single blanks.
QPair<QString, QString> splitBackupName(const QString &name);

// The outcome of a backup or restore of the listed users, as it went.
struct ZemvoContactBackupResult {
    int success = 0; // 1 only when every contact was written or stored
    QString errorText;
    qint64 version = -1;
    int count = 0; // contacts written, or users stored
    // An import's users: those it made and those the store already had.
    // Not owned; an import undone by a rolled-back transaction lets go of
    // the first and reads the second back from the store.
    QList<ZemvoUser *> added;
    QList<ZemvoUser *> updated;
};

// Every listed user into the message (device hand-over), with the version.
bool exportUsersToContactBackup(const QString &appVersion, qint64 version, ContactBackup &message,
                                ZemvoContactBackupResult &result);
// The users of the message as new rows, stored in one transaction.
bool importUsersFromContactBackup(const ContactBackup &message, ZemvoContactBackupResult &result);

} // namespace ZemvoCore
