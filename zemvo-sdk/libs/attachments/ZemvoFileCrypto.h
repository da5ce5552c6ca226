#pragma once

#include <QByteArray>
#include <QString>

// Attachment encryption. A stored attachment is the crypto library's file
// form (cipher-result header with the AES-256-GCM tag, then the cipher
// text), so files and small blobs decrypt the same way. Keys are the
// 33-byte serialised AES-256-GCM keys of randomGCMKey. Files are worked on
// in pieces: none is held whole in memory.

// Encrypts the source file into the target (created 0600) and returns the
// lower-case hex SHA-512 of the encrypted file; empty on any failure, and
// then no target is left.
QString encryptFileForUpload(const QByteArray &key, const QString &sourcePath, const QString &targetPath);
// The same for bytes in memory.
QString encryptDataForUpload(const QByteArray &key, const QByteArray &data, const QString &targetPath);
// Reads the encrypted file whole (blobs only) and decrypts it into out:
// false when the file cannot be opened or is empty; true otherwise, with
// out empty when the bytes do not open under the key.
bool decryptAttachmentFile(const QByteArray &key, const QString &path, QByteArray &out);
// Decrypts an encrypted file into the target (created 0600), which appears
// only when the whole file authenticated; with an empty target it only
// checks that the file opens under the key. False on any failure.
bool decryptFileTo(const QByteArray &key, const QString &sourcePath, const QString &targetPath);
// Encrypts bytes in memory into the same form (empty on any failure).
QByteArray encryptData(const QByteArray &key, const QByteArray &data);
// Decrypts bytes held in memory (empty when they do not open).
QByteArray decryptData(const QByteArray &key, const QByteArray &encrypted);
// Lower-case hex SHA-512 of a file, read in pieces; empty when unreadable.
QString sha512HexOfFile(const QString &path);
// Writes the bytes to a file created 0600 (replacing one there).
bool writePrivateFile(const QString &path, const QByteArray &bytes);
// A new random attachment key from the core library.
QByteArray newAttachmentKey();
