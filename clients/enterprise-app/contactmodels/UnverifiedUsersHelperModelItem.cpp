/*
 * Fixes the sort key at construction: for Ann, type 0 gives "0Ann" and other types "1Ann".
 */
#include "UnverifiedUsersHelperModelItem.h"

#include "ZemvoUser.h"

UnverifiedUsersHelperModelItem::UnverifiedUsersHelperModelItem(ZemvoCore::ZemvoUser *member, int type)
    : QObject(nullptr)
    , user(member)
    , actionType(type)
    , sortKey((type == 0 ? QStringLiteral("0") : QStringLiteral("1")) + member->getDisplayName(true))
{
}
