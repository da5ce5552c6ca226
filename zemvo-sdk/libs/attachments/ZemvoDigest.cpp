/*
 * Feeds data into an OpenSSL hashing context and hands out the digest once. The constructor opens
 * the context, both add() forms feed it and result() closes it; m_ok carries the first failure
 * through them all, so a caller can skip the checks between and look at the result alone.
 */
#include "ZemvoDigest.h"

#include <QIODevice>

#include <openssl/evp.h>

struct ZemvoDigest::Context {
    EVP_MD_CTX *md = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(md); }
};

ZemvoDigest::ZemvoDigest(Algorithm algorithm) : m_context(std::make_unique<Context>())
{
    m_ok = m_context->md
           && EVP_DigestInit_ex(m_context->md, algorithm == Sha256 ? EVP_sha256() : EVP_sha512(), nullptr) == 1;
}

ZemvoDigest::~ZemvoDigest() = default;

bool ZemvoDigest::add(const char *data, qint64 size)
{
    m_ok = m_ok && size >= 0 && EVP_DigestUpdate(m_context->md, data, size_t(size)) == 1;
    return m_ok;
}

bool ZemvoDigest::add(QIODevice *device)
{
    QByteArray piece(1024 * 1024, Qt::Uninitialized);
    while (m_ok) {
        const qint64 read = device->read(piece.data(), piece.size());
        if (read <= 0) {
            // Zero means the device has ended, a negative count that reading failed.
            m_ok = read == 0;
            break;
        }
        add(piece.constData(), read);
    }
    return m_ok;
}

QByteArray ZemvoDigest::result()
{
    QByteArray digest(EVP_MAX_MD_SIZE, '\0');
    unsigned int size = 0;
    if (!m_ok || EVP_DigestFinal_ex(m_context->md, reinterpret_cast<unsigned char *>(digest.data()), &size) != 1)
        return QByteArray();
    // A finished context takes no more data, so later add() and result() calls fail.
    m_ok = false;
    digest.truncate(int(size));
    return digest;
}

QByteArray ZemvoDigest::hash(const QByteArray &bytes, Algorithm algorithm)
{
    ZemvoDigest digest(algorithm);
    digest.add(bytes.constData(), bytes.size());
    return digest.result();
}
