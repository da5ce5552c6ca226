/*
 * Forwards the lookup to findImage and returns the result by value; without a provider the image
 * is null.
 */
#include "ZemvoImageProviderQMLBridge.h"

#include "ZemvoImageProvider.h"

ZemvoImageProviderQMLBridge::ZemvoImageProviderQMLBridge(ZemvoImageProvider *provider, QObject *parent)
    : QObject(parent)
    , m_provider(provider)
{
}

QImage ZemvoImageProviderQMLBridge::getImage(const QString &guid)
{
    if (!m_provider)
        return QImage();
    return m_provider->findImage(guid);
}
