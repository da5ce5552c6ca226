/*
 * Names a single role, "msgid", and answers data with an invalid QVariant.
 */
#include "ZemvoMessageList.h"

QHash<int, QByteArray> ZemvoMessageList::roleNames() const
{
    return {{257, QByteArrayLiteral("msgid")}};
}

QVariant ZemvoMessageList::data(const QModelIndex &, int)
{
    return QVariant();
}
