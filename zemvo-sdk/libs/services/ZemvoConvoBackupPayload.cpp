#include "ZemvoConvoBackupPayload.h"

#include "ConvoBackup.pb.h"
#include "ZemvoConvoBackup.h"
#include "ZemvoProtoSerializer.h"
#include "ZemvoRemoteSeal.h"
#include "ZemvoServicesLog.h"

#include <QDebug>

namespace ZemvoConvoBackupPayload {

QByteArray seal(const ConvoBackup &backup)
{
    qCDebug(lcServices).noquote().nospace() << "SERIALIZE CONVO BACKUP: Number of Network Room="
                                            << backup.networkrooms_size();
    QByteArray bytes;
    if (!ZemvoProtoSerializer::serialize(backup, &bytes))
        return QByteArray();
    const QByteArray sealed = ZemvoRemoteSeal::seal(bytes);
    bytes.fill('\0');
    return sealed;
}

bool open(const QByteArray &payload, ConvoBackup *backup)
{
    backup->Clear();
    QByteArray plain = ZemvoRemoteSeal::open(payload);
    if (plain.isEmpty()) {
        qCDebug(lcServices) << "ZEMVO CONVO BACKUP: Error - Decryption Error.";
        return false;
    }
    const bool parsed = backup->ParseFromArray(plain.constData(), plain.size());
    plain.fill('\0');
    if (!parsed) {
        backup->Clear();
        qCDebug(lcServices) << "ZEMVO CONVO BACKUP: Error - Protocol Buffer Parsing Error.";
        return false;
    }
    return true;
}

} // namespace ZemvoConvoBackupPayload

QByteArray serializeConvoBackup(quint64 version)
{
    ConvoBackup backup;
    ZemvoCore::ZemvoConvoBackupResult result;
    if (!ZemvoCore::fillConvoBackup(&backup, true, version, false, result))
        return QByteArray();
    return ZemvoConvoBackupPayload::seal(backup);
}

bool restoreConvoBackupPayload(const QByteArray &payload)
{
    ConvoBackup backup;
    if (!ZemvoConvoBackupPayload::open(payload, &backup))
        return false;
    ZemvoCore::ZemvoConvoBackupResult result;
    if (!ZemvoCore::restoreConvoBackup(backup, result, true)) {
        qCDebug(lcServices) << "ZEMVO CONVO BACKUP: Error - Convo restoration Error.";
        return false;
    }
    return true;
}
