/*
 * Empties the front controller's image cache when forced, otherwise prunes it, and does nothing
 * without a provider.
 */
#include "ImageCacheAdapter.h"

#include "ZemvoImageProvider.h"
#include "zemvoQuickMain.h"

void ImageCacheAdapter::clearImages(bool force)
{
    ZemvoImageProvider *images = m_frontController ? m_frontController->fileMessageImageServer() : nullptr;
    if (!images)
        return;
    if (force)
        images->clearImages();
    else
        images->pruneImages();
}
