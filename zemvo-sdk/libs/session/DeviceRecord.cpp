#include "DeviceRecord.h"

#include "ZemvoByteArrayCrypto.h"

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
    if (systemSalt.size() == 32)
        deviceKey = gcmKeyFromBytes(systemSalt);
}
