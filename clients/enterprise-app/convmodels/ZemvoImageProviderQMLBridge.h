#pragma once

#include <QImage>
#include <QObject>

class ZemvoImageProvider;

// Lets QML take a stored picture as a QImage value (to copy a preview to the
// clipboard, for example). The provider is not owned.
class ZemvoImageProviderQMLBridge : public QObject
{
    Q_OBJECT
public:
    ZemvoImageProviderQMLBridge(ZemvoImageProvider *provider, QObject *parent);

    // The stored picture (its use refreshes it), else the default picture.
    Q_INVOKABLE QImage getImage(const QString &guid);

private:
    ZemvoImageProvider *m_provider;
};
