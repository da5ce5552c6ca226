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

private:
    qint64 nextModified();

    QMap<QString, Profile> m_profiles;
    qint64 m_lastModified = 0;
};
