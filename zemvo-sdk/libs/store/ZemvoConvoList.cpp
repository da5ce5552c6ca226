#include "ZemvoConvoList.h"

namespace {
ZemvoConvoList convoListObject; // built before main, destroyed at exit
}

ZemvoConvoList &ZemvoConvoList::instance()
{
    return convoListObject;
}

QHash<int, QByteArray> ZemvoConvoList::roleNames() const
{
    return {{257, QByteArrayLiteral("convoid")}};
}

QVariant ZemvoConvoList::data(const QModelIndex &, int)
{
    return QVariant();
}
