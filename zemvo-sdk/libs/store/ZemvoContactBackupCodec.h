#pragma once

#include <QList>
#include <QString>

class ContactBackup;

namespace ZemvoCore {

class ZemvoUser;

// How users map onto a ContactBackup message and back: the contact backup
// writer of the backup service implements it. The row functions below hand
// it the users and take the users back; it owns no row.
class ZemvoContactBackupCodec
{
public:
    virtual ~ZemvoContactBackupCodec() = default;
    // Writes the users into the message; returns how many it wrote.
    virtual int writeContacts(const QList<ZemvoUser *> &users, qint64 version, const QString &appVersion,
                              ContactBackup &message) = 0;
    // New, deferred (not stored) user rows of the message and its version.
    virtual QList<ZemvoUser *> readContacts(const ContactBackup &message, qint64 &version) = 0;
};

// The outcome of a backup or restore, as it really went.
struct ZemvoContactBackupResult {
    int success = 0;       // 1 only when every contact was written or stored
    QString errorText;
    qint64 version = -1;
    int count = 0;         // contacts written, or users stored
};

bool exportUsersToContactBackup(ZemvoContactBackupCodec &codec, const QString &appVersion, qint64 version,
                                ContactBackup &message, ZemvoContactBackupResult &result);
bool importUsersFromContactBackup(ZemvoContactBackupCodec &codec, const ContactBackup &message,
                                  ZemvoContactBackupResult &result);

} // namespace ZemvoCore
