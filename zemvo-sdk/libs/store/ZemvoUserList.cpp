#include "ZemvoUserList.h"

#include "ZemvoUser.h"

namespace {
ZemvoUserList userListObject; // built before main, destroyed at exit
}

ZemvoUserList &ZemvoUserList::instance()
{
    return userListObject;
}

QHash<int, QByteArray> ZemvoUserList::roleNames() const
{
    return {{UserIdRole, QByteArrayLiteral("userId")}, {UserNameRole, QByteArrayLiteral("userName")}};
}

QVariant ZemvoUserList::data(const QModelIndex &index, int role)
{
    if (role != UserIdRole && role != UserNameRole)
        return QVariant();
    ZemvoDBObject *item = nullptr;
    {
        ZemvoReadLocker hold(lock());
        const QList<ZemvoDBObject *> items = itemsLocked();
        if (index.row() < 0 || index.row() >= items.size())
            return QVariant();
        item = items.at(index.row());
    }
    return userValue(item, role);
}

QVariant ZemvoUserList::userValue(ZemvoDBObject *item, int role)
{
    auto *user = dynamic_cast<ZemvoCore::ZemvoUser *>(item);
    if (!user)
        return QVariant();
    return role == UserIdRole ? QVariant(user->id()) : QVariant(user->getUserID());
}
