// Call records and the pinned-file vault reference of conversations.
#include "ZemvoConvo.h"

#include "ZemvoBodyContent.h"
#include "ZemvoCallContent.h"
#include "ZemvoConvoCallStart.h"
#include "ZemvoConvoList.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"
#include "ZemvoMessage.h"
#include "ZemvoMessageEnvironment.h"
#include "ZemvoMessageTypes.h"
#include "ZemvoStoreLog.h"

#include "FileVault.pb.h"

#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>

namespace ZemvoCore {

namespace N = ZemvoDBNames;
namespace V = ZemvoDBNames::FileVault;

namespace {

// Every field but the active flag, which the callers compare first.
void assignCallFields(ZemvoCallRecord &to, const ZemvoCallRecord &from)
{
    const bool active = to.active;
    to = from;
    to.active = active;
}

} // namespace

// ---- call records ----

void ZemvoConvo::setCallInfo(const ZemvoCallRecord &record, bool notify)
{
    assignCallFields(currentCall, record);
    if (currentCall.active == record.active)
        return;
    currentCall.active = record.active;
    if (notify)
        ZemvoConvoList::instance().notifyChangedItem(this, true);
}

void ZemvoConvo::setCallInfoForCallId(const ZemvoCallRecord &record)
{
    ZemvoCallRecord &stored = calls[record.callId];
    assignCallFields(stored, record);
    if (stored.active == record.active)
        return;
    stored.active = record.active;
    ZemvoConvoList::instance().notifyChangedItem(this, true);
}

ZemvoCallRecord *ZemvoConvo::getCallInfo(const QString &callId)
{
    if (currentCall.callId == callId)
        return &currentCall;
    auto it = calls.find(callId);
    return it == calls.end() ? nullptr : &it.value();
}

bool ZemvoConvo::hasCallInfo(const QString &callId)
{
    return currentCall.callId == callId || calls.contains(callId);
}

void ZemvoConvo::removeCallInfo(const QString &callId)
{
    calls.remove(callId);
}

void ZemvoConvo::clearCallInfo()
{
    const bool wasActive = currentCall.active;
    currentCall = ZemvoCallRecord();
    if (wasActive)
        ZemvoConvoList::instance().notifyChangedItem(this, true);
}

ZemvoCallRecord *ZemvoConvo::getCallInfoForVGroupID(const QString &groupID)
{
    for (auto it = calls.begin(); it != calls.end(); ++it) {
        if (it.value().vGroupID == groupID)
            return &it.value();
    }
    return nullptr;
}

ZemvoMessage *ZemvoConvo::getCallStartMessage(const QString &callId)
{
    const ZemvoCallRecord *record = getCallInfo(callId);
    return record ? getMessageWithMsgID(record->startMsgId) : nullptr;
}

void ZemvoConvo::updateCallInfoFromMessage(ZemvoMessage *message)
{
    if (currentCall.active || !message || message->type != ZemvoBodyContent::MsgType_Call || message->isHidden)
        return;
    ZemvoCallRecord record;
    if (!ZemvoConvoCallStart::read(message->getBody(), message->getMsgID(),
                                   convoType == OneToOne ? vGroupID : QString(), record))
        return;
    record.startedBy = message->senderUserID;
    record.active = true;
    setCallInfo(record, false);
}

bool ZemvoConvo::loadLastActiveCall()
{
    namespace M = N::Message;
    QString sender, msgID;
    QByteArray body;
    {
        QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
        QSqlQuery query(ZemvoDBAdapter::getDatabase());
        query.prepare(QStringLiteral("SELECT %1, %2, %3 FROM %4 WHERE %5 = ? AND %6 >= ? AND %7 = 0 AND %8 = ? "
                                     "ORDER BY %6 DESC, %9 DESC LIMIT 1")
                          .arg(M::senderUserID, M::msgID, M::bodyData, N::Zemvo_Message, M::convo, M::timestamp,
                               M::isHidden, M::type, M::usec));
        query.addBindValue(id());
        query.addBindValue(ZemvoMessageEnvironment::currentClockTime() - callLookBackSeconds);
        query.addBindValue(msgTypeToString(ZemvoBodyContent::MsgType_Call));
        if (!query.exec() || !query.next())
            return false;
        sender = query.value(0).toString();
        msgID = query.value(1).toString();
        body = query.value(2).toByteArray();
    }
    MessageBody parsed;
    if (!parsed.ParseFromArray(body.constData(), body.size())) {
        qCWarning(lcStore) << "LOAD LAST ACTIVE CALL MESSAGE: Error - Protocol Buffer Parsing Error.";
        return false;
    }
    ZemvoCallRecord record;
    if (!ZemvoConvoCallStart::read(parsed, msgID, convoType == OneToOne ? vGroupID : QString(), record))
        return false;
    record.startedBy = sender;
    record.active = true;
    qCDebug(lcStore).noquote() << "INITIALIZE CALL STATUS (db): senderHashId = " + record.startedBy
                                      + ", startMsgId = " + record.startMsgId;
    setCallInfo(record, false);
    return true;
}

// ---- vault reference ----

void ZemvoConvo::setFileVault(const ZemvoVaultRef &ref)
{
    if (vault.sameUpload(ref))
        return;
    vault = ref;
    vaultDirty = true;
    saveAndNotifyChanged();
}

void ZemvoConvo::loadFileVaultDb()
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(QStringLiteral("SELECT ") + V::guid + QLatin1Char(',') + V::domain + QLatin1Char(',') + V::key
                  + QLatin1Char(',') + V::fileHash + QStringLiteral(" FROM ") + N::Zemvo_FileVault
                  + QStringLiteral(" WHERE ") + V::convo + QStringLiteral(" = ?"));
    query.addBindValue(id());
    if (!query.exec())
        qCWarning(lcStore) << "ZemvoConvo::loadFileVaultDb, Error=" << query.lastError().text();
    while (query.next()) {
        vault = ZemvoVaultRef{query.value(0).toString(), query.value(1).toString(), query.value(2).toByteArray(),
                              query.value(3).toString(), QByteArray(), 0, true};
    }
}

// The old row goes and the new one comes in one transaction, so a failed
// write leaves the stored reference as it was and the flag set for the
// next Save.
bool ZemvoConvo::saveFileVaultDb()
{
    if (!vaultDirty)
        return true;
    if (convoType == OneToOne) {
        vaultDirty = false;
        return true;
    }
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlDatabase db = ZemvoDBAdapter::getDatabase();
    const bool ownTransaction = db.transaction();
    clearFileVaultDb(false);
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7, %8) VALUES (:GUID, :DOMAIN, :KEY, "
                                 ":FILEHASH, :CONVO, :FILEDATA, :TIMESTAMP)")
                      .arg(N::Zemvo_FileVault, V::guid, V::domain, V::key, V::fileHash, V::convo, V::fileData,
                           V::timestamp));
    query.bindValue(QStringLiteral(":GUID"), vault.guid);
    query.bindValue(QStringLiteral(":DOMAIN"), vault.domain);
    query.bindValue(QStringLiteral(":KEY"), vault.key);
    query.bindValue(QStringLiteral(":FILEHASH"), vault.fileHash);
    query.bindValue(QStringLiteral(":CONVO"), QString::number(id()));
    query.bindValue(QStringLiteral(":FILEDATA"), vault.data);
    query.bindValue(QStringLiteral(":TIMESTAMP"), qulonglong(vault.timestamp));
    const bool written = query.exec();
    if (!written) {
        qCWarning(lcStore) << "Error inserting:\n" << query.lastError().text();
        if (ownTransaction)
            db.rollback();
        return false;
    }
    if (ownTransaction && !db.commit()) {
        qCWarning(lcStore) << "Error inserting:\n" << db.lastError().text();
        db.rollback();
        return false;
    }
    vaultDirty = false;
    return true;
}

void ZemvoConvo::clearFileVaultDb(bool removeFiles)
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    if (removeFiles) {
        query.prepare(QStringLiteral("SELECT ") + V::fileData + QStringLiteral(" FROM ") + N::Zemvo_FileVault
                      + QStringLiteral(" WHERE ") + V::convo + QStringLiteral(" = ? LIMIT 1"));
        query.addBindValue(id());
        if (!query.exec())
            qCWarning(lcStore) << "ZemvoConvo::clearFileVaultDb, Error=" << query.lastError().text();
        const QByteArray data = query.next() ? query.value(0).toByteArray() : QByteArray();
        query.finish();
        FileVault files;
        ZemvoMessageEnvironment &environment = ZemvoMessageEnvironment::current();
        if (!data.isEmpty() && files.ParseFromArray(data.constData(), data.size())) {
            for (const auto &file : files.files()) {
                const QString guid = QString::fromStdString(file.filemetadata().guid());
                if (!guid.isEmpty())
                    environment.removeAttachmentCopies(guid);
            }
        }
    }
    query.prepare(QStringLiteral("DELETE from ") + N::Zemvo_FileVault + QStringLiteral(" where ") + V::convo
                  + QStringLiteral(" = ?"));
    query.addBindValue(id());
    if (!query.exec())
        qCWarning(lcStore) << "ZemvoConvo::clearFileVaultDb, Error=" << query.lastError().text();
}

} // namespace ZemvoCore
