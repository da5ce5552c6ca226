#include "AttachmentFileAccess.h"

#include "ZemvoDataDirectories.h"
#include "ZemvoFileCrypto.h"
#include "ZemvoRuntime.h"
#include "ZemvoS3Store.h"

#include <QFileInfo>

namespace AttachmentFileAccess {

QString pathOf(const QString &cloudFileName)
{
    if (!ZemvoS3Store::isValidObjectName(cloudFileName))
        return QString();
    return getAttachmentsDir().absoluteFilePath(cloudFileName);
}

QByteArray rawKey(const QString &keyHex)
{
    return QByteArray::fromHex(keyHex.toUtf8());
}

bool decrypt(const QString &keyHex, const QString &path, QByteArray &plain)
{
    return decryptAttachmentFile(rawKey(keyHex), path, plain);
}

bool requestDownload(const QString &cloudFileName, const QString &domain, const QString &keyHex)
{
    // No target name: the encrypted file stays what lands in the folder;
    // the caller decrypts it in memory.
    return ZemvoCore::ZemvoRuntime::scheduleDownload(cloudFileName, domain, rawKey(keyHex), QString(), false, false);
}

} // namespace AttachmentFileAccess
