#pragma once

#include <zemvocore/ZemvoSecretString.h>

#include <QByteArray>
#include <QString>

// This device's files for a new password while they are not yet on disk:
// the device salt and the store's key file made by the password check. The
// old files stay as they are until the server has taken the new password;
// then both are written (each aside and renamed over the old one). When
// that fails the values are kept, so the user can finish the change on
// this device without asking the server again. Everything held is wiped
// when it is let go.
class PendingPasswordFiles
{
public:
    PendingPasswordFiles() = default;
    PendingPasswordFiles(const PendingPasswordFiles &) = delete;
    PendingPasswordFiles &operator=(const PendingPasswordFiles &) = delete;
    ~PendingPasswordFiles();

    void hold(const QByteArray &deviceSalt, const QByteArray &keyFile, const QString &newPassword);
    // True when the server has taken newPassword and only this device's
    // files are still missing.
    bool awaitsWriteFor(const QString &newPassword) const;
    // The server took the held password: only the files are left to write.
    void markAccepted();
    // Writes the salt, then the key file. True when both are on disk (and
    // then lets go of everything); false keeps them for another attempt.
    bool write();
    void clear();

private:
    QByteArray m_deviceSalt;
    QByteArray m_keyFile;
    zemvo::SecretString m_newPassword;
    bool m_accepted = false;
};
