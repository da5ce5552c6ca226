/*
 * Shares one provider pointer, which it does not own, among all callers and adds pictures on
 * demand. A cached picture is reused until the user's imageChanged flag is set; ensure() needs a
 * non-null user.
 */
#include "UserImageStore.h"

#include "ZemvoImageProvider.h"
#include "ZemvoUser.h"


namespace {
ZemvoImageProvider *g_provider = nullptr;
}

void UserImageStore::setProvider(ZemvoImageProvider *provider)
{
    g_provider = provider;
}

bool UserImageStore::ensure(const QString &key, ZemvoCore::ZemvoUser *user)
{
    if (g_provider && g_provider->hasImage(key) && !user->imageChanged)
        return true;
    const QImage image = user->getUserImage();
    user->imageChanged = false;
    if (image.isNull())
        return false;
    if (g_provider)
        g_provider->addImage(key, image);
    return true;
}
