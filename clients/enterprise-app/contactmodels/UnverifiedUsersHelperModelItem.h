#pragma once

#include <QObject>
#include <QString>

namespace ZemvoCore {
class ZemvoUser;
}

// One row of the unverified-users list: a member and the action the user
// may take on them. The list owns its rows; the user is not owned.
class UnverifiedUsersHelperModelItem : public QObject
{
public:
    UnverifiedUsersHelperModelItem(ZemvoCore::ZemvoUser *user, int actionType);

    ZemvoCore::ZemvoUser *user;
    int actionType;
    // Inactive members sort before unverified ones, each by display name.
    QString sortKey;
};
