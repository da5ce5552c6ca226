#include "ZemvoRemoteSeal.h"

#include <zemvocore/ZemvoCore.h>
#include <zemvocore/ZemvoCoreAccount.h>

namespace {

QByteArray remoteCall(const QByteArray &in, CFDataRef (*call)(ZemvoSessionRef, CFDataRef, int32_t *))
{
    ZemvoSessionRef session = getActiveSession();
    if (!session || in.isEmpty())
        return QByteArray();
    CFDataRef data = CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(in.constData()), in.size());
    int32_t status = 0;
    CFDataRef out = call(session, data, &status);
    CFRelease(data);
    QByteArray bytes;
    if (out) {
        bytes = QByteArray(reinterpret_cast<const char *>(CFDataGetBytePtr(out)), int(CFDataGetLength(out)));
        CFRelease(out);
    }
    return status == 1 ? bytes : QByteArray();
}

} // namespace

namespace ZemvoRemoteSeal {

QByteArray seal(const QByteArray &plain)
{
    return remoteCall(plain, activeSessionEncryptRemoteBytes);
}

QByteArray open(const QByteArray &sealed)
{
    return remoteCall(sealed, activeSessionDecryptRemoteBytes);
}

} // namespace ZemvoRemoteSeal
