/*
 * Wraps a voter's user row and derives the text by which voters are sorted.
 */
#include "ZemvoReactionUser.h"

#include "ZemvoUser.h"

namespace ZemvoCore {

ZemvoReactionUser::ZemvoReactionUser(ZemvoUser *user, QObject *parent) : QObject(parent), m_user(user) {}

QString ZemvoReactionUser::userSortKey() const
{
    if (!m_user)
        return QStringLiteral("6");
    if (m_user->isSelf())
        return QStringLiteral("0");
    const QString userID = m_user->getUserID().trimmed();
    const QString custom = m_user->userCustomName.trimmed();
    const QString full = m_user->getFullName().trimmed();
    // The user ID is the fallback name and also follows a chosen name, so two voters called Ann
    // get different keys: Ann with ID x7 gives "5ANNX7".
    QString name = userID;
    if (!m_user->userCustomName.isEmpty())
        name = custom + userID;
    else if (!m_user->getFullName().isEmpty())
        name = full + userID;
    name = name.toUpper();
    const bool letter = !name.isEmpty() && name.at(0) >= QLatin1Char('A') && name.at(0) <= QLatin1Char('Z');
    return (letter ? QStringLiteral("5") : QStringLiteral("6")) + name;
}

} // namespace ZemvoCore
