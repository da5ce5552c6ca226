#pragma once

#include "ZemvoNotifyList.h"

#include <QHash>
#include <QModelIndex>
#include <QVariant>

namespace ZemvoCore {
class ZemvoUser;
}

// The process-wide list of conversations, keyed by vGroupID.
class ZemvoConvoList : public ZemvoNotifyList
{
    Q_OBJECT

public:
    static ZemvoConvoList &instance();

    virtual QHash<int, QByteArray> roleNames() const;
    virtual QVariant data(const QModelIndex &index, int role);

signals:
    // A member key entry was made for a user whose own signing key is not
    // known: the user's status (with the key) is to be asked for.
    void signalMemberKeyWanted(ZemvoCore::ZemvoUser *user);
};
