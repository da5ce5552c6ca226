/*
 * Passes picture lookups and additions on to the image provider; without a provider, no picture is
 * found and additions are dropped.
 */
#include "LinkImageProviderStore.h"

#include "ZemvoImageProvider.h"

LinkImageProviderStore::LinkImageProviderStore(ZemvoImageProvider *provider)
    : m_provider(provider)
{
}

bool LinkImageProviderStore::hasImage(const QString &id) const
{
    return m_provider && m_provider->hasImage(id);
}

void LinkImageProviderStore::addImage(const QString &id, const QImage &image)
{
    if (m_provider)
        m_provider->addImage(id, image);
}
