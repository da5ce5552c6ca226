#pragma once

#include "ZemvoAppIndex.h"
#include "ZemvoDBObject.h"
#include "ZemvoSealedColumns.h"
#include "ZemvoSealSite.h"

#include <zemvocore/ZemvoCore.h>

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <mutex>

class ZemvoRowWriter;
class QSqlRecord;

namespace ZemvoCore {

class ZemvoApp;

// One user the client knows ("Zemvo_User"): a contact, a member, a sender or
// the signed-in account's own user. Its identity is stored only sealed; the
// plain user ID, the server ID hash and the signing key are derived through
// the active session and cached in memory. Registered in ZemvoUserList under
// its userIDHash. No lock on the fields (shared by threads as they are),
// but for the signing key, which the decoding threads read (a lock of its own);
// statements run under the database mutex on the calling thread's connection.
//
// This class is the row: its fields, loading and saving, the setters and
// the change notices. The other concerns live in classes of their own that
// work on the row's fields: ZemvoUserIdentity (user ID, alias, signing key,
// the core library's record), ZemvoUserVerification, ZemvoUserDevices and
// ZemvoUserProfile (picture and names); the directory of users
// (ZemvoUserDirectory.h) finds and makes rows. The row keeps its named
// operations of those concerns as one-line forwards.
class ZemvoUser : public ZemvoDBObject
{
public:
    // Values of Verified.
    enum VerificationState { StateUnverified = 0, StateRequested = 1, StateVerified = 2, StateKeyChanged = -1 };

    // A sealed column of the user row with this userIDHash (the row's
    // identity: made with the row, never changed).
    static ZemvoSealSite sealSite(const QString &userIDHash, const QString &column);
    ZemvoSealSite sealSite(const QString &column) const { return sealSite(userIDHash, column); }

    explicit ZemvoUser(int id = -1);
    ZemvoUser(const QString &userIDHash, const QString &userAliasHash, const QByteArray &UserIDSec,
              const QByteArray &userAlias, const QByteArray &userNameSec, const QByteArray &sealedSigningKey,
              const QByteArray &uspsSec, bool stampTimeFound, bool deferSave);
    ~ZemvoUser() override;

    // ---- persistence ----
    void load();
    // True only for a new row it inserted. A failed write leaves the row
    // modified and a new row without an id.
    bool Save() override;
    void onRowLoaded() override {}
    static int bulkInsert(const QList<ZemvoUser *> &users);
    static int bulkUpdate(const QList<ZemvoUser *> &users);
    bool removeUserFromDB();
    void remove();
    bool addToUserList();
    static int nextUserId();

    // ---- notification ----
    void notifyChanged(bool alsoConvos);
    void saveAndNotify(bool markBackup);
    bool isSelf();
    // The contact list changed since its last backup.
    void markBackup() const;
    // The user list announces the row (not for a temporary row).
    void notifyList();

    // ---- setters ----
    bool setFirstName(const QString &name);
    bool setLastName(const QString &name);
    bool setInactive(bool value, bool save);
    void setBlocked(bool value);
    void setStarred(bool value);
    bool setBot(bool value, bool save);
    void setActiveBot(bool value);
    bool setNoDevices(bool value, bool save);
    bool setNotFederated(bool value, bool save);
    bool setSuspended(bool value, bool save);
    void setNetworkFlag(int value, bool save);
    void setNetworkId(const QString &networkId, bool save);
    void setProfileRefreshTime(qint64 time);
    void setIdleTime(qint64 seconds);
    void stampTimeFound();
    // Sets the last-active time and marks the row modified, under the
    // database lock (rows are written from other threads meanwhile); false
    // when it already held that time.
    bool markActiveAt(qint64 seconds);
    void updateTimeLastActive();
    void setLocationShare(const QString &appID, const QString &msgID, quint64 editTime, qint64 expiration,
                          double latitude, double longitude);
    bool setSecurityLevelId(int level, bool notifyConvos, bool deferSave);
    bool isInactive();

    // ---- getters: the fields as stored ----
    int getSecurityLevelId() const { return securityLevelId; }
    int getNetworkFlag() const { return networkFlag; }
    QString getNetworkId() const { return networkId; }
    bool isNoDevices() const { return isNoDevicesFlag; }
    bool isNotFederated() const { return isNotFederatedFlag; }
    bool isSuspended() const { return isSuspendedFlag; }
    qint64 getIdleTime() const { return idleTime; }
    qint64 getProfileRefreshTime() const { return profileRefreshTime; }
    quint64 getLocationShareEditTime() const { return locationShareEditTime; }
    qint64 getLocationShareExpiration() const { return locationShareExpiration; }
    double getLocationShareLatitude() const { return locationShareLatitude; }
    double getLocationShareLongitude() const { return locationShareLongitude; }
    QString getLocationShareMsgID() const { return locationShareMsgID; }

    // ---- checks ----
    bool isRecentWithinDay() const;
    bool isRecentWithinWeek() const;
    bool isStatusRefreshDue(qint64 clockNow, qint64 interval) const;

    // ---- identity (ZemvoUserIdentity) ----
    QString getUserID();
    static int userIDTypeOf(const QString &text);
    bool setUserID(const QString &userID, bool markBackup);
    void updateUserID(const QString &newID);
    QString getServerIDHash();
    void updateAliasAndKey(const QString &aliasHash, const QByteArray &alias, const QByteArray &nameSec,
                           const QByteArray &sealedKey, bool checkKeyChange, bool skipKey);
    void setSigningKeyBytes(const QByteArray &sealedKey);
    void setSigningKey(const QByteArray &plainKey, bool notify);
    // The plain root public key, as a copy: the decoding and channel threads
    // read it while a validation or a load changes it.
    QByteArray signingKey() const;
    // The sealed key (userSigningKey), as a copy taken with the plain one.
    QByteArray sealedSigningKey() const;
    // Sets both forms together: the sealed key and what it opens to.
    void holdSigningKey(const QByteArray &sealedKey, const QByteArray &plainKey);
    ZemvoUserStorage *toUserStorage() const;
    ZemvoUserStorage *toUserStorageWithApps(const QList<ZemvoApp *> &devices) const;

    // ---- verification (ZemvoUserVerification) ----
    void setVerified(bool markBackup);
    void setVerificationRequested();
    void setVerifiedWithApps();
    void setUnverified();
    void setSigningKeyChanged();
    void setAllAppsVerified();
    void setAllAppsUnverified();
    static void resetVerificationsAfterRestore();

    // ---- devices (ZemvoUserDevices) ----
    void loadApps();
    QStringList getAppIDHashList() const;
    void addApp(ZemvoApp *device, bool save);
    ZemvoApp *getApp(const QString &appIDHash) const;

    // ---- picture and names (ZemvoUserProfile) ----
    QByteArray loadUserImage() const;
    bool updateUserImage(const QByteArray &sealed);
    QImage getUserImage() const;
    void setUserImage(const QImage *image);
    bool clearUserImage();
    QString getProfileCacheKey();
    QString getDisplayName(bool userIDFallback);
    QString getFullName() const;
    QString getCompactName() const;
    QStringList getMentionNames();
    QStringList getMentionNamesWithAll();
    QString getUserIDDomain();
    static QString userIDDomainOf(const QString &text);
    void dumpUserInfo();

    // Stored fields.
    QString userIDHash;
    QByteArray UserIDSec;
    QString userAliasHash;
    QByteArray userAlias;
    QByteArray userNameSec;
    QByteArray uspsSec;
    bool isInactiveFlag = false;
    bool isStarred = false;
    qint64 timeFound = 0;
    bool useSecureMedia = false;
    QByteArray userSigningKey; // written with the plain key under m_signingKeyLock
    int Verified = StateUnverified;
    int profileTimeStamp = 0;
    int networkFlag = 0;
    QString networkId;
    QString firstName, middleName, lastName;
    bool isBlocked = false;
    qint64 timeLastActive = 0;
    QString userCustomName;
    bool isBot = false;
    bool isActiveBot = false;
    qint64 profileRefreshTime = 0;
    QString locationShareAppID, locationShareMsgID;
    quint64 locationShareEditTime = 0;
    qint64 locationShareExpiration = -1;
    double locationShareLatitude = 0, locationShareLongitude = 0;
    bool isNoDevicesFlag = false;
    bool isNotFederatedFlag = false;
    bool isSuspendedFlag = false;
    int securityLevelId = 0;

    // In memory only.
    QString userID;
    bool userIDDecoded = false;
    int userIDType = -1;
    QString serverIDHash;
    qint64 idleTime = -1;
    bool isTemporary = false;
    bool updatedFromServer = false;
    bool imageChanged = false;
    QList<ZemvoApp *> apps;
    ZemvoAppIndex appIndex;

private:
    void bindFields(ZemvoRowWriter &writer) const;
    void readRecord(const QSqlRecord &record);
    QVariant sealedText(const QString &column, const QString &plain) const;
    QVariant sealedNumber(const QString &column, double value) const;

    // The names and the shared location are held plain here and sealed in
    // the row; reads and writes run under the database mutex.
    mutable ZemvoSealedColumns m_sealed;
    // A leaf lock for the signing key's two forms alone (a std::mutex, whose
    // hand-over the thread sanitizer sees).
    mutable std::mutex m_signingKeyLock;
    QByteArray m_signingKey;
};

} // namespace ZemvoCore
