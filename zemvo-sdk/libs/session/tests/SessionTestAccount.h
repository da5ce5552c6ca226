#pragma once

// A real account for the session tests, made the way device set-up makes
// one (a generated crypto context, the account row's sealed values, a key
// file under the password), and the organisation's side of the server
// session through the server-role library.

#include "AccountFixture.h"

#include <zemvocore/ZemvoCore.h>
#include <zemvocore/ZemvoSecretString.h>
#include <zemvocore/ZemvoServerRole.h>

#include <QByteArray>
#include <QString>

namespace SessionTest {

inline const QString password = QStringLiteral("correct horse battery");

// Key texts as the store's key API carries them, and back for comparisons.
inline zemvo::SecretString secret(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return zemvo::SecretString(utf8.constData(), std::size_t(utf8.size()));
}

inline QString text(const zemvo::SecretString &secretText)
{
    return QString::fromUtf8(secretText.data(), int(secretText.size()));
}

using Account = AccountFixture::Account;

// A new account, or with `rootKeys` another device of the account they
// belong to.
Account generateAccount(const QString &userName, const QString &deviceId, const QByteArray &rootKeys = QByteArray());
// A core session opened from the packed storage keys (not made active).
ZemvoSessionRef openCoreSession(const Account &account, int32_t *status);

// The server's static key, its nonce memory and the sessions it accepted.
class ServerPeer
{
public:
    ServerPeer();
    ~ServerPeer();
    ServerPeer(const ServerPeer &) = delete;
    ServerPeer &operator=(const ServerPeer &) = delete;

    // Registers the public key as the client's only server key.
    void install() const;
    QString publicKey() const;
    // Opens a client handshake (raw bytes), accepts a session for it and
    // answers with the reply envelope (raw bytes) of {"status":0,"sid",
    // "snonce","sepk"} plus `extra` members; empty on failure.
    QByteArray acceptHandshake(const QByteArray &envelope, QByteArray *requestJson,
                               const QByteArray &extraJsonMembers = QByteArray());
    // Opens a handshake with this peer's key at the current time.
    ZemvoServerHandshake *openHandshake(CFDataRef envelope, ZemvoServerNonces *nonces, CFDataRef *json,
                                        int32_t *status) const;
    // Takes over a session accepted elsewhere.
    void adopt(ZemvoServerSession *session);
    ZemvoServerSession *session() const { return m_session; }
    QByteArray seal(const QByteArray &plain) const;
    // Empty for anything refused.
    QByteArray open(const QByteArray &envelope) const;

private:
    ZemvoServerKey *m_key = nullptr;
    ZemvoServerNonces *m_nonces = nullptr;
    ZemvoServerSession *m_session = nullptr;
};

// Points the data directory at `directory`, keeps the device secret in a
// private file there (no secret store) and installs it.
void useDataDirectory(const QString &directory);
// Writes the key file and "ds.zmv", keys and opens the store with the
// account's database key and stores the account row; false on failure.
bool createStore(const Account &account);

// Joins the core session to the peer through a real handshake.
bool joinServerSession(ZemvoSessionRef session, ServerPeer &peer);

} // namespace SessionTest
