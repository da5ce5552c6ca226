#pragma once

#include "ZemvoNotifyList.h"

#include <QHash>
#include <QModelIndex>
#include <QVariant>

// The process-wide list of conversations, keyed by vGroupID.
class ZemvoConvoList : public ZemvoNotifyList
{
    Q_OBJECT

public:
    static ZemvoConvoList &instance();

    virtual QHash<int, QByteArray> roleNames() const;
    virtual QVariant data(const QModelIndex &index, int role);
};
