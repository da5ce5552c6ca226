#pragma once

#include "ZemvoDBObject.h"
#include "ZemvoSealedColumns.h"
#include "ZemvoServerMsnPosition.h"

#include <zemvocore/ZemvoCore.h>

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>

namespace ZemvoCore {

class ZemvoApp;

// The one persisted row of the signed-in account ("Zemvo_Account", _id 1):
// the values the core library needs to rebuild a session, the account-wide
// settings, the network and the three message sequence counters. Shared by
// several threads without a lock on the fields; every table operation holds
// the database mutex on the calling thread's own connection.
class ZemvoAccount : public ZemvoDBObject
{
public:
    ZemvoAccount();
    explicit ZemvoAccount(int id);
    ZemvoAccount(const QByteArray &userName, const QByteArray &appID, const QByteArray &refreshKey,
                 const QByteArray &rootKeys, const QByteArray &ePrivateKey, int lastAPID,
                 const QByteArray &userSigningKey, const QByteArray &verifyInfo, int id);
    ~ZemvoAccount() override;

    // True only when it inserted a new row. A failed write logs, leaves the
    // row marked modified (and a new row without id) and sets lastSaveFailed.
    bool Save() override;
    void onRowLoaded() override {}
    bool lastSaveFailed() const { return m_lastSaveFailed; }

    // The sequence counters write only their own column, at once. The last
    // message number is moved by the push channel and the commit worker
    // through serverMsnPosition(); a forced or zero number restarts it.
    bool setLastMsgId(qint64 msn, bool force);
    bool setNextClientMsn(qint64 msn);
    bool setNextExpectedClientMsn(qint64 msn);
    // The highest consumed key-pair id, raised to `id` (never lowered):
    // only its own column, at once, inside the caller's transaction when
    // the connection has one. False when the write failed.
    bool raiseHighE(qint64 id);

    // Opens the values that are sealed in the row but held plain here
    // (`networkAdminEmail`): the row is read before the session exists.
    // One held plain by an older version is sealed and saved now.
    void openSealedColumns();
    // What a save binds for such a column.
    QVariant sealedColumn(const QString &column, const QString &plain) const;

    // 1 when the table holds exactly one row and its _id is 1, else -201.
    static int checkAccountTable();

    QByteArray userName, appID, wsSeed, refreshKey, rootKeys, ePrivateKey;
    bool ePrivateKeyMig = false;
    QByteArray defaultTTL, sessionTimeout;
    qint64 highE = 0;
    qint64 lastAPID = 0;
    QString gcmID;
    QByteArray userSigningKey, verifyInfo, envJson;
    QByteArray complianceBotName, complianceBotUname, complianceBotKey;
    bool afEnable = true;
    qint32 afSpeed = 3;
    bool needsBackup = false;
    bool isNewUser = true;
    bool connectPopup = false;
    bool wasSynced = false;
    bool vibrateEnabled = true;
    bool migrationDoneV3 = true;
    qint64 bVersion = -1;
    qint64 lastLogoutTime = 0;
    qint64 lastScanTime = 0;
    bool isFriendFinderEnabled = true;
    qint64 bootTime = 0;
    // When this account last signed in (ms since the epoch); memory only,
    // the table has no column for it.
    qint64 lastLoginTime = 0;
    qint64 lastEnterpriseDirectoryUpdate = 0;
    QString networkId, networkName, networkAdminEmail;
    std::optional<QImage> networkImage;
    qint32 networkVersion = -1;
    // The creation value of the newest enveloped backup restored, per kind
    // (0 none): an older one handed out again is refused.
    qint64 restoredContactBackup = 0;
    qint64 restoredConvoBackup = 0;

    qint64 lastMsgId() const { return m_lastMsgId.load(); }
    qint64 nextClientMsn() const { return m_nextClientMsn.load(); }
    qint64 nextExpectedClientMsn() const { return m_nextExpectedClientMsn.load(); }
    ZemvoServerMsnPosition &serverMsnPosition() { return m_position; }

private:
    void load(int id);
    bool insertRow();
    bool updateRow();
    bool writeCounter(const QString &column, qint64 value);
    bool storeCounter(const QString &column, qint64 value);
    const std::atomic<qint64> *counterFor(const QString &column) const;

    std::atomic<qint64> m_lastMsgId{0};
    std::atomic<qint64> m_nextClientMsn{0};
    std::atomic<qint64> m_nextExpectedClientMsn{0};
    ZemvoServerMsnPosition m_position{this};
    bool m_lastSaveFailed = false;
    mutable ZemvoSealedColumns m_sealed;
};

// Core-library bridges of account-level values.
// The core library's app value of a device row; the caller frees it.
ZemvoAppStorage *makeCoreApp(const ZemvoApp *device, ZemvoContextRef context);
QString decryptConfiguration(const QString &passphrase, const QByteArray &data);
QString createAuthHash(const QString &password, const QString &salt);
bool setServerKeys(const QStringList &keys);

} // namespace ZemvoCore
