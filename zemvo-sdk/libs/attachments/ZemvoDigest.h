#pragma once

#include <QByteArray>

#include <memory>

class QIODevice;

// SHA-256 and SHA-512 through the system's crypto library, which uses the
// processor's hashing instructions where it has them (Qt's own are several
// times slower, and attachments are hashed whole, some of them twice).
class ZemvoDigest
{
public:
    enum Algorithm { Sha256, Sha512 };

    explicit ZemvoDigest(Algorithm algorithm);
    ~ZemvoDigest();
    ZemvoDigest(const ZemvoDigest &) = delete;
    ZemvoDigest &operator=(const ZemvoDigest &) = delete;

    bool add(const char *data, qint64 size);
    // Everything the device has left, a piece at a time.
    bool add(QIODevice *device);
    // The raw digest; empty when anything failed.
    QByteArray result();

    static QByteArray hash(const QByteArray &bytes, Algorithm algorithm);

private:
    struct Context;
    std::unique_ptr<Context> m_context;
    bool m_ok = false;
};
