/*
 * Keeps profiles and backups in maps keyed by account hash, and stamps a profile when it is made
 * or its picture changes from one strictly rising counter.
 */
#include "ContactStore.h"

#include <QDateTime>

ContactStore::Profile *ContactStore::profile(const QString &serverIdHash, const std::function<bool(Profile *)> &seed)
{
    auto it = m_profiles.find(serverIdHash);
    if (it != m_profiles.end())
        return &it.value();
    Profile fresh;
    // A refusing seed returns before the insert, so an unknown account leaves no entry behind.
    if (!seed(&fresh))
        return nullptr;
    fresh.modified = nextModified();
    return &m_profiles.insert(serverIdHash, fresh).value();
}

void ContactStore::setImage(Profile *profile, const QByteArray &jpeg)
{
    profile->image = jpeg;
    profile->modified = nextModified();
}

// Seconds, but never the same value twice: a change within the same second
// is still a change to the clients.
qint64 ContactStore::nextModified()
{
    // With the last stamp at 100 and the clock still at 100 this gives 101.
    m_lastModified = qMax(m_lastModified + 1, QDateTime::currentSecsSinceEpoch());
    return m_lastModified;
}

const ContactStore::Backup *ContactStore::backup(const QString &serverIdHash) const
{
    auto it = m_backups.constFind(serverIdHash);
    return it == m_backups.constEnd() ? nullptr : &it.value();
}

void ContactStore::storeBackup(const QString &serverIdHash, const Backup &backup)
{
    m_backups.insert(serverIdHash, backup);
}
