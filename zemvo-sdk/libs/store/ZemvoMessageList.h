#pragma once

#include "ZemvoNotifyList.h"

#include <QHash>
#include <QModelIndex>
#include <QVariant>

// The cached messages of one conversation, keyed by message id; lives and
// dies with its conversation.
class ZemvoMessageList : public ZemvoNotifyList
{
    Q_OBJECT

public:
    virtual QHash<int, QByteArray> roleNames() const;
    virtual QVariant data(const QModelIndex &index, int role);
};
