// The pinned-file vault reference of one room or group.
#include "ZemvoConvoVault.h"

#include "ZemvoConvo.h"

#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"
#include "ZemvoMessageEnvironment.h"
#include "ZemvoStoreLog.h"

#include "FileVault.pb.h"

#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>

namespace ZemvoCore {

namespace N = ZemvoDBNames;
namespace V = ZemvoDBNames::FileVault;

// Keeps a conversation's pinned-file vault reference in step with its table row. Loading fills the
// in-memory reference from the row; a different upload replaces it, raises vaultDirty and asks the
// conversation to save; the save then swaps the row by delete and insert and lowers the flag.
// Clearing removes the row and, on request, first reads its stored blob to find which local file
// copies must go.
ZemvoConvoVault::ZemvoConvoVault(ZemvoConvo &convo)
    : m_convo(convo)
{
}

void ZemvoConvoVault::setFileVault(const ZemvoVaultRef &ref)
{
    // Only key, guid, domain and file hash count here: a reference that differs just in data,
    // timestamp or flag is dropped, and the held one stays.
    if (m_convo.vault.sameUpload(ref))
        return;
    m_convo.vault = ref;
    // Must be set before the save, since saveFileVaultDb returns at once while the flag is down.
    m_convo.vaultDirty = true;
    m_convo.saveAndNotifyChanged();
}

void ZemvoConvoVault::loadFileVaultDb()
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(QStringLiteral("SELECT ") + V::guid + QLatin1Char(',') + V::domain + QLatin1Char(',') + V::key
                  + QLatin1Char(',') + V::fileHash + QStringLiteral(" FROM ") + N::Zemvo_FileVault
                  + QStringLiteral(" WHERE ") + V::convo + QStringLiteral(" = ?"));
    query.addBindValue(m_convo.id());
    // A failure is only logged; next() then yields nothing, so the vault keeps its earlier value,
    // just as when no row exists.
    if (!query.exec())
        qCWarning(lcStore) << "ZemvoConvo::loadFileVaultDb, Error=" << query.lastError().text();
    while (query.next()) {
        // The blob and timestamp are not read back, so a loaded reference has empty data and time
        // 0.
        m_convo.vault = ZemvoVaultRef{query.value(0).toString(), query.value(1).toString(),
                                      query.value(2).toByteArray(), query.value(3).toString(), QByteArray(), 0, true};
    }
}

// The old row goes and the new one comes in one transaction, so a failed
// write leaves the stored reference as it was and the flag set for the
// next Save.
bool ZemvoConvoVault::saveFileVaultDb()
{
    if (!m_convo.vaultDirty)
        return true;
    // A one-to-one conversation stores no vault; lowering the flag lets later saves leave at the
    // first check.
    if (m_convo.convoType == ZemvoConvo::OneToOne) {
        m_convo.vaultDirty = false;
        return true;
    }
    // The mutex is recursive, which lets clearFileVaultDb lock it again below on this thread.
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlDatabase db = ZemvoDBAdapter::getDatabase();
    // False when no transaction could be started, for example inside one already open; commit and
    // rollback are then left to whoever began it.
    const bool ownTransaction = db.transaction();
    clearFileVaultDb(false);
    const ZemvoVaultRef &vault = m_convo.vault;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7, %8) VALUES (:GUID, :DOMAIN, :KEY, "
                                 ":FILEHASH, :CONVO, :FILEDATA, :TIMESTAMP)")
                      .arg(N::Zemvo_FileVault, V::guid, V::domain, V::key, V::fileHash, V::convo, V::fileData,
                           V::timestamp));
    query.bindValue(QStringLiteral(":GUID"), vault.guid);
    query.bindValue(QStringLiteral(":DOMAIN"), vault.domain);
    query.bindValue(QStringLiteral(":KEY"), vault.key);
    query.bindValue(QStringLiteral(":FILEHASH"), vault.fileHash);
    query.bindValue(QStringLiteral(":CONVO"), QString::number(m_convo.id()));
    query.bindValue(QStringLiteral(":FILEDATA"), vault.data);
    query.bindValue(QStringLiteral(":TIMESTAMP"), qulonglong(vault.timestamp));
    if (!query.exec()) {
        qCWarning(lcStore) << "Error inserting:\n" << query.lastError().text();
        if (ownTransaction)
            db.rollback();
        return false;
    }
    // A failed commit can leave the transaction open, so it is rolled back to free the connection
    // for later work.
    if (ownTransaction && !db.commit()) {
        qCWarning(lcStore) << "Error inserting:\n" << db.lastError().text();
        db.rollback();
        return false;
    }
    m_convo.vaultDirty = false;
    return true;
}

void ZemvoConvoVault::clearFileVaultDb(bool removeFiles)
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    // Must precede the DELETE, because the list of files exists only in the row's blob.
    if (removeFiles)
        removeStoredFileCopies();
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(QStringLiteral("DELETE from ") + N::Zemvo_FileVault + QStringLiteral(" where ") + V::convo
                  + QStringLiteral(" = ?"));
    query.addBindValue(m_convo.id());
    if (!query.exec())
        qCWarning(lcStore) << "ZemvoConvo::clearFileVaultDb, Error=" << query.lastError().text();
}

void ZemvoConvoVault::removeStoredFileCopies()
{
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(QStringLiteral("SELECT ") + V::fileData + QStringLiteral(" FROM ") + N::Zemvo_FileVault
                  + QStringLiteral(" WHERE ") + V::convo + QStringLiteral(" = ? LIMIT 1"));
    query.addBindValue(m_convo.id());
    if (!query.exec())
        qCWarning(lcStore) << "ZemvoConvo::clearFileVaultDb, Error=" << query.lastError().text();
    const QByteArray data = query.next() ? query.value(0).toByteArray() : QByteArray();
    // Ends the read so that no open cursor remains when the caller deletes the row.
    query.finish();
    FileVault files;
    // With no row, an empty blob or one that does not parse, no copies are removed, yet the caller
    // still deletes the row.
    if (data.isEmpty() || !files.ParseFromArray(data.constData(), data.size()))
        return;
    ZemvoMessageEnvironment &environment = ZemvoMessageEnvironment::current();
    for (const auto &file : files.files()) {
        const QString guid = QString::fromStdString(file.filemetadata().guid());
        if (!guid.isEmpty())
            environment.removeAttachmentCopies(guid);
    }
}

} // namespace ZemvoCore
