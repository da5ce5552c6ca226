#pragma once

namespace ZemvoCore {

// Capacity tests ("-usercaptest"): `count` more users, listed like stored
// ones so that the user list and the views that show it carry the load,
// but temporary and never written, so a measurement leaves the user's
// store as it was. Returns how many were listed.
int generateTestUsers(int count);

} // namespace ZemvoCore
