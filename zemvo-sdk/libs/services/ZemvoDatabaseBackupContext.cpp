#include "ZemvoDatabaseBackupContext.h"

#include "ContactBackup.pb.h"
#include "DeviceBackup.pb.h"
#include "DeviceToDevice.pb.h"
#include "ZemvoAccount.h"
#include "ZemvoContactBackup.h"
#include "ZemvoConvoBackup.h"
#include "ZemvoDeviceTransfer.h"
#include "ZemvoServicesLog.h"
#include "ZemvoSession.h"

#include <QDateTime>

namespace {

DeviceTransferStats backupStats()
{
    DeviceTransferStats stats;
    stats.kind = DeviceTransferStats::Backup;
    return stats;
}

qint64 accountBackupVersion()
{
    const ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
    return session && session->account() ? session->account()->bVersion : 0;
}

} // namespace

ZemvoDatabaseBackupContext::ZemvoDatabaseBackupContext(bool messages, DeviceLinkKeys *keys,
                                                       const QByteArray &publicKey, int id)
    : ZemvoRequestContext(ZemvoRequestType::DatabaseBackup, id)
    , includeMessages(messages)
    , linkKeys(keys)
    , newDevicePublicKey(publicKey)
    , transfer(std::make_unique<DeviceToDevice>())
    , stats(backupStats())
{
    qRegisterMetaType<ZemvoDatabaseBackupContext *>("ZemvoDatabaseBackupContext*");
    localJob = true;
}

ZemvoDatabaseBackupContext::~ZemvoDatabaseBackupContext() = default;

bool ZemvoDatabaseBackupContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}

bool ZemvoDatabaseBackupContext::failWith(const QString &text, bool withError)
{
    result = -1;
    resultText = text;
    transfer->Clear();
    qCInfo(lcServices).noquote().nospace() << kindName() << (withError ? ": Error - " : "") << text;
    emit signalRequestCompleted(this);
    return false;
}

bool ZemvoDatabaseBackupContext::executeJob()
{
    stats.startTime = QDateTime::currentDateTime();
    stats.timer.start();
    DeviceBackup backup;
    backup.set_platformname(ZemvoCore::backupPlatformName().toStdString());
    backup.set_platformversion(ZemvoCore::backupPlatformVersion().toStdString());
    backup.set_version(1);

    // Users the writer skips (itself, rows without an id) are left out by
    // design; the contact part is always written.
    ZemvoCore::ZemvoContactBackupResult contacts;
    ZemvoCore::exportUsersToContactBackup(ZemvoCore::backupPlatformVersion(), accountBackupVersion(),
                                          *backup.mutable_contactbackup(), contacts);
    stats.contactVersion = contacts.version;
    stats.contacts = contacts.count;

    ZemvoCore::ZemvoConvoBackupResult convos;
    const bool filled = ZemvoCore::fillConvoBackup(backup.mutable_convobackup(), false, 1, includeMessages, convos);
    stats.platform = convos.platform;
    stats.oneToOneConvos = convos.oneToOneConvos;
    stats.rooms = convos.rooms;
    stats.groups = convos.groups;
    stats.messages = convos.messages;
    stats.result = filled ? 1 : 0;
    stats.errorText = convos.errorText;
    if (!filled)
        return failWith(stats.errorText, false);

    QString error;
    if (!linkKeys || !ZemvoDeviceTransfer::wrapBackup(backup, *linkKeys, newDevicePublicKey, transfer.get(), &stats,
                                                      &error))
        return failWith(error.isEmpty() ? QStringLiteral("Device backup encryption failed.") : error,
                        error != QLatin1String("Device backup failed, could not serialize message."));
    result = 1;
    emit signalRequestCompleted(this);
    return true;
}
