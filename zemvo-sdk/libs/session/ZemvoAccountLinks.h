#pragma once

#include "EnvironmentMgr.h"

namespace ZemvoCore {

// What EnvironmentMgr reaches of the signed-in account: whether one is
// signed in, the account values it keeps (its user settings "envJson" and
// the compliance bot), and saving the row. Also the signed-in account's
// user settings that every opening of the store hands back.
class ZemvoAccountLinks
{
public:
    // Fills the account members of the links.
    static void fill(EnvironmentMgr::Links &links);
    // The signed-in account's envJson as text; empty when nobody is signed in.
    static QString signedInSettings();
};

} // namespace ZemvoCore
