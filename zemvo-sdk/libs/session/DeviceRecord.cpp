#include "DeviceRecord.h"

#include "ZemvoByteArrayCrypto.h"

#include <zemvocore/ZemvoCore.h>

DeviceRecord::DeviceRecord(const QString &systemIdentifier, const QByteArray &deviceSalt)
{
    const crypto_engine engine = crypto_engine_get_default();
    buffer *system = byteArrayToBuffer(systemIdentifier.toUtf8());
    buffer *salt = byteArrayToBuffer(deviceSalt);
    if (system)
        info = salt ? dev_info_derive(&engine, salt, system) : dev_info_generate(&engine, system);
    buffer_destroy_zero(&salt);
    buffer_destroy_zero(&system);
    readFields();
}

DeviceRecord::DeviceRecord(const dev_info *source) : info(source ? dev_info_copy(source) : nullptr)
{
    readFields();
}

DeviceRecord::~DeviceRecord()
{
    devSalt.fill('\0');
    deviceKey.fill('\0');
    dev_info_destroy(&info);
}

void DeviceRecord::readFields()
{
    if (!info)
        return;
    devSalt = bufferToByteArray(info->dev_salt, false);
    systemSalt = bufferToByteArray(info->system_salt, false);
    msgProtoId = bufferToByteArray(info->msg_proto_id, false);
    srvCommId = bufferToByteArray(info->srv_comm_id, false);
    // The key of the caches sealed to this device: the system salt alone
    // would let anyone who reads the data directory open them, so the core
    // library mixes in the device secret kept outside it.
    if (systemSalt.size() == 32) {
        CFDataRef salt = CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(systemSalt.constData()), systemSalt.size());
        int32_t status = 0;
        CFDataRef key = zemvoDeviceCacheKeyFromSystemSalt(salt, &status);
        if (key) {
            deviceKey = QByteArray(reinterpret_cast<const char *>(CFDataGetBytePtr(key)), int(CFDataGetLength(key)));
            CFRelease(key);
        }
        CFRelease(salt);
    }
}
