#pragma once

// The file-message images of the front controller as the temporary-file
// purge sees them: a forced purge empties them, a routine one drops the
// expired ones. Once the front controller is gone nothing happens.

#include "TempFilePurger.h"

#include <QPointer>

class zemvoQuickMain;

class ImageCacheAdapter : public ExpiringImageCache
{
public:
    explicit ImageCacheAdapter(zemvoQuickMain *frontController) : m_frontController(frontController) {}
    void clearImages(bool force) override;

private:
    QPointer<zemvoQuickMain> m_frontController;
};
