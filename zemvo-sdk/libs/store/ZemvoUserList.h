#pragma once

#include "ZemvoNotifyList.h"

#include <QHash>
#include <QModelIndex>
#include <QVariant>

// The process-wide list of known users, keyed by user ID hash.
class ZemvoUserList : public ZemvoNotifyList
{
    Q_OBJECT

public:
    enum Roles { UserIdRole = 257, UserNameRole = 258 };

    static ZemvoUserList &instance();

    virtual QHash<int, QByteArray> roleNames() const;
    // Row r of the users in key order: role 257 its row id, role 258 its
    // plain user ID. Invalid for any other role, a row outside the list or
    // an item that is not a user row.
    virtual QVariant data(const QModelIndex &index, int role);

private:
    // The role's value of a user row; invalid for rows of other kinds.
    static QVariant userValue(ZemvoDBObject *item, int role);
};
