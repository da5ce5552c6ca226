#include "DeviceLinkKeys.h"

#include "ZemvoAccount.h"
#include "ZemvoByteArrayCrypto.h"
#include "ZemvoCrockfordBase32.h"
#include "ZemvoSealSite.h"
#include "ZemvoSession.h"
#include "ZemvoSessionSeal.h"

#include <zemvocrypto/crypto_ctx.h>
#include <zemvocrypto/kdf.h>
#include <zemvocrypto/key_exchange.h>
#include <zemvocrypto/keys.h>

#include <QCoreApplication>

namespace {

// A library buffer that is wiped and freed with its owner.
struct WipedBuffer {
    buffer *value = nullptr;
    explicit WipedBuffer(buffer *b) : value(b) {}
    ~WipedBuffer() { buffer_destroy_zero(&value); }
    WipedBuffer(const WipedBuffer &) = delete;
    WipedBuffer &operator=(const WipedBuffer &) = delete;
};

struct CipherResult {
    cipher_result *value = nullptr;
    explicit CipherResult(cipher_result *r) : value(r) {}
    ~CipherResult() { cipher_result_destroy(&value); }
    CipherResult(const CipherResult &) = delete;
    CipherResult &operator=(const CipherResult &) = delete;
};

QByteArray serialized(const cipher_result *result)
{
    return result ? bufferToByteArray(cipher_result_serialize(result), true) : QByteArray();
}

// The packed root keys of the signed-in account: its row keeps them under
// the local seal (an older set-up may have stored them packed).
QByteArray activeSessionRootKeys()
{
    const ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
    if (!session || !session->account() || session->account()->rootKeys.isEmpty())
        return QByteArray();
    const QByteArray stored = session->account()->rootKeys;
    const QByteArray opened = ZemvoSessionSeal::openBytes(ZemvoSealSite::account(QStringLiteral("rootKeys")), stored);
    return opened.isEmpty() ? stored : opened;
}

} // namespace

void DeviceLinkKeys::RootKeysDeleter::operator()(root_keys *keys) const
{
    root_keys_destroy(&keys);
}

DeviceLinkKeys::DeviceLinkKeys(const QString &userName)
    : m_userHash(userName.isEmpty() ? QString() : userIdHash(userName.toLower()))
    , m_engine(crypto_engine_get_default())
{
    m_localContext = key_exchange_ctx_create_random(&m_engine, m_engine.default_curve, m_engine.default_cipher);
}

DeviceLinkKeys::~DeviceLinkKeys()
{
    forgetPeer();
    key_exchange_ctx_destroy(&m_localContext);
}

QString DeviceLinkKeys::codeText() const
{
    return QString::fromLatin1(crockfordBase32Encode(publicKey()));
}

QByteArray DeviceLinkKeys::publicKey() const
{
    if (!m_localContext || !m_localContext->local_key || !m_localContext->local_key->pub_data)
        return QByteArray();
    const buffer *pub = m_localContext->local_key->pub_data;
    return QByteArray(reinterpret_cast<const char *>(pub->bytes), int(pub->length));
}

void DeviceLinkKeys::reset()
{
    forgetPeer();
    m_ownRootKeys.reset();
    key_exchange_ctx_destroy(&m_localContext);
    m_localContext = key_exchange_ctx_create_random(&m_engine, m_engine.default_curve, m_engine.default_cipher);
}

void DeviceLinkKeys::forgetPeer()
{
    ec_key_destroy(&m_peerPublicKey);
    kdf_meta_destroy(&m_derivationParams);
}

bool DeviceLinkKeys::ensureOwnRootKeys()
{
    if (m_ownRootKeys)
        return true;
    QByteArray packed = activeSessionRootKeys();
    WipedBuffer bytes(byteArrayToBuffer(packed));
    packed.fill('\0');
    if (bytes.value)
        m_ownRootKeys.reset(root_keys_from_buffer(&m_engine, bytes.value));
    return bool(m_ownRootKeys);
}

// HKDF-SHA256 without salt whose info is the user's server ID hash.
bool DeviceLinkKeys::createDerivationParams()
{
    kdf_meta_destroy(&m_derivationParams);
    const kdf_algo *algo = kdf_algo_find(KDF_ID_HKDF_SHA256);
    const QByteArray info = QByteArray::fromHex(m_userHash.toLatin1());
    if (!algo || info.isEmpty())
        return false;
    m_derivationParams = kdf_meta_create(*algo, nullptr, byteArrayToBuffer(info));
    return m_derivationParams != nullptr;
}

DeviceLinkKeys::PushedKeys DeviceLinkKeys::pushRootKeys(const QByteArray &code)
{
    m_status = Success;
    forgetPeer();
    PushedKeys pushed;
    WipedBuffer codeBytes(byteArrayToBuffer(code));
    m_peerPublicKey = codeBytes.value ? m_engine.ec_key_import(codeBytes.value, false) : nullptr;
    if (!m_peerPublicKey)
        m_status = InvalidCode;
    else if (!ensureOwnRootKeys())
        m_status = NoRootKeys;
    else if (m_userHash.isEmpty())
        m_status = InvalidUserName;
    else if (!createDerivationParams())
        m_status = NoDerivationParams;
    if (m_status == Success) {
        WipedBuffer plain(root_keys_serialize(m_ownRootKeys.get()));
        CipherResult sealed(plain.value ? key_exchange_encrypt(m_localContext, plain.value, m_peerPublicKey,
                                                               m_derivationParams)
                                        : nullptr);
        pushed.ciphertext = serialized(sealed.value);
        pushed.publicKey = publicKey();
        if (pushed.ciphertext.isEmpty())
            m_status = InvalidCipherData;
        else if (pushed.publicKey.isEmpty())
            m_status = InvalidCipherKey;
    }
    if (m_status != Success) {
        forgetPeer();
        pushed = PushedKeys();
    }
    return pushed;
}

DeviceLinkKeys::RootKeys DeviceLinkKeys::decodeRootKeys(const QByteArray &ciphertext, const QByteArray &peerPublicKey)
{
    m_status = Success;
    forgetPeer();
    WipedBuffer cipherBytes(byteArrayToBuffer(ciphertext));
    CipherResult sealed(cipherBytes.value ? cipher_result_from_buffer(cipherBytes.value) : nullptr);
    if (!sealed.value) {
        m_status = InvalidCipherData;
        return nullptr;
    }
    if (m_userHash.isEmpty()) {
        m_status = InvalidUserName;
        return nullptr;
    }
    WipedBuffer peerBytes(byteArrayToBuffer(peerPublicKey));
    m_peerPublicKey = peerBytes.value ? m_engine.ec_key_import(peerBytes.value, false) : nullptr;
    if (!createDerivationParams() || !m_peerPublicKey) {
        m_status = InvalidCipherKey;
        forgetPeer();
        return nullptr;
    }
    WipedBuffer plain(key_exchange_decrypt(m_localContext, sealed.value, m_peerPublicKey, m_derivationParams));
    if (!plain.value) {
        m_status = DecodeFailed;
        forgetPeer();
        return nullptr;
    }
    RootKeys keys(root_keys_from_buffer(&m_engine, plain.value));
    if (!keys) {
        m_status = InvalidRootKeys;
        forgetPeer();
    }
    return keys;
}

bool DeviceLinkKeys::ready()
{
    m_status = Success;
    if (!m_peerPublicKey)
        m_status = NoPeerKey;
    else if (!m_derivationParams)
        m_status = NoDerivationParams;
    return m_status == Success;
}

QByteArray DeviceLinkKeys::encryptBackup(const QByteArray &plain)
{
    if (!ready())
        return QByteArray();
    WipedBuffer plainBytes(byteArrayToBuffer(plain));
    CipherResult sealed(plainBytes.value ? key_exchange_encrypt(m_localContext, plainBytes.value, m_peerPublicKey,
                                                                m_derivationParams)
                                         : nullptr);
    const QByteArray bytes = serialized(sealed.value);
    if (bytes.isEmpty())
        m_status = InvalidCipherData;
    return bytes;
}

QByteArray DeviceLinkKeys::decryptBackup(const QByteArray &ciphertext)
{
    if (!ready())
        return QByteArray();
    WipedBuffer cipherBytes(byteArrayToBuffer(ciphertext));
    CipherResult sealed(cipherBytes.value ? cipher_result_from_buffer(cipherBytes.value) : nullptr);
    if (!sealed.value) {
        m_status = InvalidCipherData;
        return QByteArray();
    }
    buffer *plain = key_exchange_decrypt(m_localContext, sealed.value, m_peerPublicKey, m_derivationParams);
    if (!plain) {
        m_status = DecodeFailed;
        forgetPeer();
        return QByteArray();
    }
    return bufferToByteArray(plain, true);
}

QString DeviceLinkKeys::statusText(int status)
{
    const char *text = nullptr;
    switch (status) {
    case Success: text = "Operation successful."; break;
    case Initialized: text = "Interface initialized."; break;
    case NoRootKeys: text = "No root keys found for device."; break;
    case InvalidRootKeys: text = "Invalid roots keys decoded from remote dvice."; break;
    case InvalidCode: text = "Invalid QR code."; break;
    case InvalidUserName: text = "Invalid username."; break;
    case InvalidCipherData: text = "Invalid cipher data."; break;
    case InvalidCipherKey: text = "Invalid cipher key."; break;
    case DecodeFailed: text = "Decode failed."; break;
    default: text = "Unknown"; break;
    }
    return QCoreApplication::translate("general", text);
}
