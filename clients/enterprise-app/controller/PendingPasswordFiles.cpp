/*
 * Holds the files of a password change in memory until they can be written. hold() starts afresh
 * with the accepted flag down, markAccepted() raises it, and write() lets go of everything once
 * both files are done. An empty key file stands for "nothing held", so the flag cannot rise and
 * write() refuses.
 */
#include "PendingPasswordFiles.h"

#include "ZemvoDBAdapter.h"
#include "ZemvoRegistrationContext.h"

#include <openssl/crypto.h>

namespace {

void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

zemvo::SecretString utf8Secret(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    zemvo::SecretString secret(bytes.constData(), size_t(bytes.size()));
    wipe(bytes);
    return secret;
}

} // namespace

PendingPasswordFiles::~PendingPasswordFiles() { clear(); }

void PendingPasswordFiles::hold(const QByteArray &deviceSalt, const QByteArray &keyFile, const QString &newPassword)
{
    // Also lowers m_accepted, so an earlier password's acceptance does not carry over to this one.
    clear();
    m_deviceSalt = deviceSalt;
    m_keyFile = keyFile;
    m_newPassword = utf8Secret(newPassword);
}

bool PendingPasswordFiles::awaitsWriteFor(const QString &newPassword) const
{
    return m_accepted && !m_keyFile.isEmpty() && m_newPassword == utf8Secret(newPassword);
}

void PendingPasswordFiles::markAccepted() { m_accepted = !m_keyFile.isEmpty(); }

bool PendingPasswordFiles::write()
{
    if (m_keyFile.isEmpty())
        return false;
    // An empty salt is skipped and is no failure. A salt that cannot be written stops here, before
    // the key file is touched.
    if (!m_deviceSalt.isEmpty() && !ZemvoRegistrationContext::writeDeviceSaltFile(m_deviceSalt))
        return false;
    QByteArray password(m_newPassword.data(), int(m_newPassword.size()));
    zemvo::SecretString key = ZemvoDBAdapter::writeDBKeyFile(m_keyFile, QString::fromUtf8(password));
    wipe(password);
    const bool written = !key.empty();
    zemvo::wipeSecret(key);
    if (written)
        clear();
    return written;
}

void PendingPasswordFiles::clear()
{
    wipe(m_deviceSalt);
    wipe(m_keyFile);
    zemvo::wipeSecret(m_newPassword);
    m_accepted = false;
}
