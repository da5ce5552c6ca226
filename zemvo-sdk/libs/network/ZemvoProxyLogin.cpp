#include "ZemvoProxyLogin.h"

#include "ZemvoAppContext.h"

#include <QRandomGenerator>

#include <openssl/crypto.h>

namespace {

// Hex of 16 bytes from the system's generator: 128 bits each.
QByteArray drawSecret()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QByteArray raw(reinterpret_cast<const char *>(words), int(sizeof words));
    QByteArray text = raw.toHex();
    ZemvoAppContext::wipeBytes(raw);
    OPENSSL_cleanse(words, sizeof words);
    return text;
}

} // namespace

ZemvoProxyLogin::ZemvoProxyLogin()
    : m_username(drawSecret())
    , m_password(drawSecret())
{
}

ZemvoProxyLogin::~ZemvoProxyLogin()
{
    ZemvoAppContext::wipeBytes(m_username);
    ZemvoAppContext::wipeBytes(m_password);
}

QNetworkProxy ZemvoProxyLogin::socksProxy(const QString &host, quint16 port) const
{
    return QNetworkProxy(QNetworkProxy::Socks5Proxy, host, port, QString::fromLatin1(m_username),
                         QString::fromLatin1(m_password));
}
