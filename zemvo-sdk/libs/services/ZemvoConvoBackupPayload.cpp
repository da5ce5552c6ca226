#include "ZemvoConvoBackupPayload.h"

#include "ConvoBackup.pb.h"
#include "ZemvoAccount.h"
#include "ZemvoBackupEnvelope.h"
#include "ZemvoConvoBackup.h"
#include "ZemvoProtoSerializer.h"
#include "ZemvoRemoteSeal.h"
#include "ZemvoServicesLog.h"
#include "ZemvoSession.h"

#include <QCoreApplication>
#include <QDebug>

using Kind = ZemvoBackupEnvelope::Kind;

namespace ZemvoConvoBackupPayload {

QByteArray seal(const ConvoBackup &backup, qint64 created)
{
    qCDebug(lcServices).noquote().nospace() << "SERIALIZE CONVO BACKUP: Number of Network Room="
                                            << backup.networkrooms_size();
    QByteArray bytes;
    if (!ZemvoProtoSerializer::serialize(backup, &bytes))
        return QByteArray();
    QByteArray wrapped =
        ZemvoBackupEnvelope::wrap(Kind::Conversations, ZemvoBackupEnvelope::signedInAccount(), created, bytes);
    bytes.fill('\0');
    const QByteArray sealed = wrapped.isEmpty() ? QByteArray() : ZemvoRemoteSeal::seal(wrapped);
    wrapped.fill('\0');
    return sealed;
}

Opened open(const QByteArray &payload, qint64 newestRestored, ConvoBackup *backup)
{
    const ZemvoBackupEnvelope::Opened opened =
        ZemvoBackupEnvelope::openSealed(payload, Kind::Conversations, newestRestored, backup, "ZEMVO CONVO BACKUP");
    Opened result;
    result.ok = opened.ok;
    result.created = opened.created;
    result.error = opened.error;
    return result;
}

} // namespace ZemvoConvoBackupPayload

QByteArray serializeConvoBackup(quint64 version)
{
    ConvoBackup backup;
    ZemvoCore::ZemvoConvoBackupResult result;
    if (!ZemvoCore::fillConvoBackup(&backup, true, version, false, result))
        return QByteArray();
    const qint64 created = ZemvoBackupEnvelope::nextCreated(Kind::Conversations, qint64(version));
    return ZemvoConvoBackupPayload::seal(backup, created);
}

bool restoreConvoBackupPayload(const QByteArray &payload, QString *error)
{
    ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
    ZemvoCore::ZemvoAccount *account = session ? session->account() : nullptr;
    const qint64 newest = account ? account->restoredConvoBackup : 0;
    ConvoBackup backup;
    const ZemvoConvoBackupPayload::Opened opened = ZemvoConvoBackupPayload::open(payload, newest, &backup);
    if (!opened.ok) {
        if (error)
            *error = opened.error;
        return false;
    }
    ZemvoCore::ZemvoConvoBackupResult result;
    if (!ZemvoCore::restoreConvoBackup(backup, result, true)) {
        qCDebug(lcServices) << "ZEMVO CONVO BACKUP: Error - Convo restoration Error.";
        if (error)
            *error = result.errorText;
        return false;
    }
    if (account && opened.created > account->restoredConvoBackup) {
        account->restoredConvoBackup = opened.created;
        account->setModified(true);
        account->Save();
    }
    return true;
}
