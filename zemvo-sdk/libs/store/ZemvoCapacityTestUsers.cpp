#include "ZemvoCapacityTestUsers.h"

#include "ZemvoUser.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace ZemvoCore {

// Each run names its users after a tag of its own, so a second run adds
// as many again instead of colliding with the first.
int generateTestUsers(int count)
{
    const QString tag = QString::number(QRandomGenerator::global()->generate64(), 16);
    int listed = 0;
    for (int n = 1; n <= count; ++n) {
        auto *user = new ZemvoUser(-1);
        user->setPersist(false);
        user->isTemporary = true;
        user->userID = QStringLiteral("capacity-%1-%2@capacity.invalid").arg(tag).arg(n);
        user->userIDDecoded = true;
        user->firstName = QStringLiteral("Capacity");
        user->lastName = QString::number(n);
        user->userIDHash =
            QString::fromLatin1(QCryptographicHash::hash(user->userID.toUtf8(), QCryptographicHash::Sha256).toHex());
        if (user->addToUserList())
            ++listed;
        else
            delete user;
    }
    return listed;
}

} // namespace ZemvoCore
