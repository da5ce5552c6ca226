#pragma once

#include <QQuickImageProvider>

// "image://devicecode/<code>": the QR code of a device-link code, black on
// white with its quiet zone, each module a whole number of pixels. The code
// is the new device's public key in base 32 (public, not a secret); an id
// that is not such a code gives an empty image.
class DeviceCodeQrProvider : public QQuickImageProvider
{
public:
    DeviceCodeQrProvider();

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    // The QR code of the text with `scale` pixels a module; null for an
    // empty text or one that is not a device code.
    static QImage render(const QString &code, int scale);
};
