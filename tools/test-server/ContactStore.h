#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <functional>

// What the server keeps about people for other people: profiles (names,
// bot flag, picture, modification time) and each account's contact backup,
// which it stores as the opaque bytes the client encrypted. In memory, keyed
// by the account's server ID hash.
class ContactStore
{
public:
    struct Profile {
        QString firstName, lastName;
        bool isBot = false;
        QByteArray image; // JPEG, empty when none
        qint64 modified = 0;
    };

    // The account's profile; made with `seed` on first use (null when seed
    // does not know the account).
    Profile *profile(const QString &serverIdHash, const std::function<bool(Profile *)> &seed);
    void setImage(Profile *profile, const QByteArray &jpeg);

    // The account's contact backup as uploaded (empty when none).
    struct Backup {
        QByteArray blob;
        qint64 version = 0;
        int outsideNetwork = 0;
    };
    const Backup *backup(const QString &serverIdHash) const;
    void storeBackup(const QString &serverIdHash, const Backup &backup);

private:
    qint64 nextModified();

    QMap<QString, Profile> m_profiles;
    QMap<QString, Backup> m_backups;
    qint64 m_lastModified = 0;
};
