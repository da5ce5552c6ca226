#pragma once

// The smallest layer between the crypto library and the rest of the client:
// byte arrays and strings in and out, empty on failure. Every function is
// re-entrant and works on its own copies.

#include <zemvocrypto/buffer.h>

#include <QByteArray>
#include <QString>

// ---- conversions ----
// A new library buffer; nullptr for empty bytes.
buffer *byteArrayToBuffer(const QByteArray &bytes);
// The buffer's bytes; with destroy the buffer is wiped and freed (the
// caller's pointer is invalid afterwards).
QByteArray bufferToByteArray(buffer *buf, bool destroy);
QString bufferToString(buffer *buf, bool destroy);
buffer *base64ToBuffer(const QString &text);
QString hexString(const QByteArray &bytes);
QString hexStringFromBytes(const unsigned char *data, int length);

// ---- encryption with a serialised cipher key ----
// AES-256-GCM with a random IV; the key must be a serialised GCM key.
QByteArray encryptWithCipherKey(const QByteArray &plain, const QByteArray &serialisedKey);
QByteArray decryptWithCipherKeyId(const QByteArray &serialisedResult, const QByteArray &serialisedKey,
                                  int cipherId, bool onlyAuthCiphers);
QByteArray decryptWithCipherKey(const QByteArray &serialisedResult, const QByteArray &serialisedKey);
// A fresh serialised AES-256-GCM key (33 bytes).
QByteArray generateCipherKey();
// The serialised AES-256-GCM key of exactly 32 raw bytes, else empty.
QByteArray gcmKeyFromBytes(const QByteArray &bytes);

// ---- digests ----
// The hash (mode 0 SHA-256, 1 SHA-512) of count copies of data ‖ salt fed
// into one computation; empty for empty data or count < 1.
QByteArray digestByteArray(const QByteArray &data, int count, const QByteArray &salt, int mode);
QByteArray sha256ByteArray(const QByteArray &data, int count, const QByteArray &salt);
QString hashToHex(const QString &text, int count, const QByteArray &salt);
// SHA-256 of the UTF-8 text repeated 11759 times, 64 hex characters.
QString userIdHash(const QString &text);
// hashToHex(text, 10, the identifier salt shared with the server side).
QString saltedHashHex(const QString &text);
// A library buffer of the hex digest of a file (mode 0 SHA-256, 1 SHA-512),
// nullptr for another mode or an unreadable file.
buffer *fileDigestHex(const QString &path, int mode);
