#pragma once

#include <QString>

class ZemvoImageProvider;
namespace ZemvoCore {
class ZemvoUser;
}

// The screens' picture store ("image://imageserver/") as the people lists
// see it: the front controller hands it over, and a row's picture is put
// there before its address goes to a view.
class UserImageStore
{
public:
    static void setProvider(ZemvoImageProvider *provider);
    // True when the picture is in the store under key (loading it when it
    // is missing or changed); false when the user has no picture.
    static bool ensure(const QString &key, ZemvoCore::ZemvoUser *user);
};
