#pragma once

#include "LinkImageStore.h"

class ZemvoImageProvider;

// The link-preview pictures of message items, kept in the file-message
// image provider, where QML reads them by id.
class LinkImageProviderStore : public LinkImageStore
{
public:
    explicit LinkImageProviderStore(ZemvoImageProvider *provider);
    bool hasImage(const QString &id) const override;
    void addImage(const QString &id, const QImage &image) override;

private:
    ZemvoImageProvider *m_provider;
};
