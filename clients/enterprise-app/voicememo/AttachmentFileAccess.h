#pragma once

#include <QByteArray>
#include <QString>

// Where an attachment shown in place lies and how it is opened: its
// encrypted file in the attachments folder under its cloud file name, its
// key as hexadecimal text. Shared by the in-place players and images.
namespace AttachmentFileAccess {

// The attachment's file; empty for a name that is not an object name
// (letters, digits, "-" and "_" only: no folder part, no "."), which must
// never reach the file system.
QString pathOf(const QString &cloudFileName);
QByteArray rawKey(const QString &keyHex);
// False when the file cannot be read or is empty; true with `plain` empty
// when the bytes do not open under the key.
bool decrypt(const QString &keyHex, const QString &path, QByteArray &plain);
// Has the transfer service fetch the encrypted file into the attachments
// folder; false when no transfer service is up.
bool requestDownload(const QString &cloudFileName, const QString &domain, const QString &keyHex);

} // namespace AttachmentFileAccess
