#include "ZemvoUserList.h"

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
    // Until the user row class joins this library no item can be a user
    // row, so every item is "of another kind". The user row adds its case
    // here: role 257 its row id, role 258 its plain user ID.
    Q_UNUSED(item);
    Q_UNUSED(role);
    return QVariant();
}
