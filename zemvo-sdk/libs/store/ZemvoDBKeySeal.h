#pragma once

#include <QByteArray>

// Keeps a secret sealed in memory between uses: AES-256-GCM under a random
// key, with a fresh nonce per seal. Opening fails (empty result) for a
// wrong key or any changed byte.
class ZemvoDBKeySeal
{
public:
    static constexpr int keySize = 32;
    static constexpr int nonceSize = 12;
    static constexpr int tagSize = 16;

    // A new random key; empty when the system has no randomness to give.
    static QByteArray newKey();
    // nonce | ciphertext | tag; empty for empty input or a bad key.
    static QByteArray seal(const QByteArray &plain, const QByteArray &key);
    static QByteArray open(const QByteArray &sealed, const QByteArray &key);
    // Overwrites the bytes in place (every copy sharing them).
    static void wipe(QByteArray &bytes);
};
