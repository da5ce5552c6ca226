#pragma once

#include <zemvocrypto/crypto_ctx.h>

#include <QByteArray>
#include <QString>

// This installation's dev_info in readable form, owning the library value.
class DeviceRecord
{
public:
    // Derived from the salt when one is given, generated (fresh salt) otherwise.
    DeviceRecord(const QString &systemIdentifier, const QByteArray &deviceSalt);
    // A copy of an existing value.
    explicit DeviceRecord(const dev_info *info);
    ~DeviceRecord();
    DeviceRecord(const DeviceRecord &) = delete;
    DeviceRecord &operator=(const DeviceRecord &) = delete;

    QByteArray devSalt;      // 64 bytes
    QByteArray systemSalt;   // 32 bytes or empty
    QByteArray msgProtoId;
    QByteArray srvCommId;
    QByteArray deviceKey;    // serialised cache key of systemSalt and the device secret, or empty
    dev_info *info = nullptr;

    bool isValid() const { return info != nullptr; }

private:
    void readFields();
};
