// The facade's forwarders of the attachment transfers: each reaches the
// file transfer service and answers what it answers; false without a
// runtime or a service.
#include "ZemvoRuntime.h"

#include "ZemvoFileTransferService.h"

namespace ZemvoCore {

namespace {
ZemvoFileTransferService *transfers()
{
    return ZemvoRuntime::getFileTransferService();
}
} // namespace

bool ZemvoRuntime::fileTransferCommand(int command, const QString &guid)
{
    ZemvoFileTransferService *service = transfers();
    return service && service->command(command, guid);
}

bool ZemvoRuntime::scheduleDownload(const QString &guid, const QString &domain, const QByteArray &key,
                                    const QString &newFileName, bool showStatus, bool openAfterDownload)
{
    ZemvoFileTransferService *service = transfers();
    return service && service->scheduleDownload(guid, domain, key, newFileName, showStatus, openAfterDownload);
}

bool ZemvoRuntime::scheduleDownloadByteArray(const QString &guid, const QString &domain, const QByteArray &key,
                                             int flags)
{
    ZemvoFileTransferService *service = transfers();
    return service && service->scheduleDownloadByteArray(guid, domain, key, flags);
}

bool ZemvoRuntime::scheduleUpload(const QString &convo, const QString &newFileName, const FileInfo &fileInfo,
                                  int flags)
{
    ZemvoFileTransferService *service = transfers();
    return service && service->scheduleUpload(convo, newFileName, fileInfo, flags);
}

bool ZemvoRuntime::scheduleUploadByteArray(const QByteArray &contents, const QString &guid, const QByteArray &key,
                                           int flags)
{
    ZemvoFileTransferService *service = transfers();
    return service && service->scheduleUploadByteArray(contents, guid, key, flags);
}

bool ZemvoRuntime::scheduleUploadData(const QString &convo, const QString &label, const QByteArray &contents,
                                      const FileInfo &fileInfo)
{
    ZemvoFileTransferService *service = transfers();
    return service && service->scheduleUploadData(convo, label, contents, fileInfo);
}

bool ZemvoRuntime::loginFileTransfer(const QString &bucketId, const QString &key, const QString &secret,
                                     const QString &url, const QString &region, int locale)
{
    ZemvoFileTransferService *service = transfers();
    return service && service->loginS3(bucketId, key, secret, url, region, locale);
}

bool ZemvoRuntime::loginFileTransferProxy(int locale)
{
    ZemvoFileTransferService *service = transfers();
    return service && service->loginProxy(locale);
}

bool ZemvoRuntime::logoutFileTransfer()
{
    ZemvoFileTransferService *service = transfers();
    return service && service->logout();
}

bool ZemvoRuntime::configureS3FileTransfer(const QString &bucketId, const QString &key, const QString &secret,
                                           const QString &url, const QString &region, int locale)
{
    return loginFileTransfer(bucketId, key, secret, url, region, locale);
}

bool ZemvoRuntime::configureProxyFileTransfer(int locale)
{
    return loginFileTransferProxy(locale);
}

bool ZemvoRuntime::logoutFileTransferService()
{
    return logoutFileTransfer();
}

} // namespace ZemvoCore
