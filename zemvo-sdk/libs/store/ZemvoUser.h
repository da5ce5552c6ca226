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

class ZemvoRowWriter;
class QSqlRecord;

namespace ZemvoCore {

class ZemvoApp;

// One user the client knows ("Zemvo_User"): a contact, a member, a sender or
// the signed-in account's own user. Its identity is stored only sealed; the
// plain user ID, the server ID hash and the signing key are derived through
// the active session and cached in memory. Registered in ZemvoUserList under
// its userIDHash. No lock on the fields (shared by threads as they are);
// statements run under the database mutex on the calling thread's connection.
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

    // ---- identity ----
    QString getUserID();
    static int userIDTypeOf(const QString &text);
    bool setUserID(const QString &userID, bool markBackup);
    void updateUserID(const QString &newID);
    QString getServerIDHash();
    void updateAliasAndKey(const QString &aliasHash, const QByteArray &alias, const QByteArray &nameSec,
                           const QByteArray &sealedKey, bool checkKeyChange, bool skipKey);
    void setSigningKeyBytes(const QByteArray &sealedKey);
    void setSigningKey(const QByteArray &plainKey, bool notify);

    // ---- verification ----
    void setVerified(bool markBackup);
    void setVerificationRequested();
    void setVerifiedWithApps();
    void setUnverified();
    void setSigningKeyChanged();
    void setAllAppsVerified();
    void setAllAppsUnverified();
    static void resetVerificationsAfterRestore();

    // ---- notification ----
    void notifyChanged(bool alsoConvos);
    void saveAndNotify(bool markBackup);
    bool isSelf();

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

    // ---- devices ----
    void loadApps();
    QStringList getAppIDHashList() const;
    void addApp(ZemvoApp *device, bool save);
    ZemvoApp *getApp(const QString &appIDHash) const;
    // Suspends (and saves) every active device whose app ID is not listed;
    // this client's own device never.
    void suspendMissingApps(const QStringList &appIDs);

    // ---- core-library records ----
    ZemvoUserStorage *toUserStorage() const;
    ZemvoUserStorage *toUserStorageWithApps(const QList<ZemvoApp *> &devices) const;

    // ---- pictures, names, dump ----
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
    QByteArray userSigningKey;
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
    QByteArray signingKey;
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
    void endVerificationChange();
    void notifyList();
    void markBackup() const;
};

// Process-wide: the self user, found or made on first use and forgotten
// when the database closes; the temporary compliance bot user.
extern ZemvoUser *selfUserCache;
extern ZemvoUser *complianceBotUser;

// Records of the core library into listed user rows (see ZemvoUserRecords.cpp).
ZemvoUser *convertUserToJobject(const ZemvoUserStorage *record, bool fullUpdate, bool returnExisting,
                                bool stampTimeFound, bool applyVerified, bool deferSave);
// What getOrCreateUser finds or makes a user row from: the row's key and
// sealed values, the contact values a full update takes over, and how an
// existing row is treated.
struct ZemvoUserFields {
    QString userIDHash;
    QString aliasHash;
    QByteArray secureUserID; // UserIDSec
    QByteArray alias;        // userAlias
    QByteArray name;         // userNameSec
    QByteArray sealedKey;    // the sealed signing key
    QByteArray uspsSec;
    QByteArray plainKey;     // the plain signing key, for the key-change check
    QString customName;
    bool starred = false;
    bool blocked = false;
    bool inactive = false;
    int verification = ZemvoUser::StateUnverified;
    // A full update takes the starred, blocked, inactive and custom-name
    // values and drops the devices of a row whose key changed.
    bool fullUpdate = false;
    // A listed row is returned untouched.
    bool returnExisting = false;
    bool stampTimeFound = false;
    bool applyVerified = false;
    // The caller saves the row later.
    bool deferSave = false;
};
ZemvoUser *getOrCreateUser(const ZemvoUserFields &fields);
// The listed user of that user ID hash, loaded from the store and listed
// when it is stored but not in memory; null when there is none.
ZemvoUser *findUser(const QString &userIDHash);
ZemvoUser *createUserWithUsername(const QString &userID, int &status);
ZemvoUser *createUserFromStorage(const ZemvoUserStorage *record, bool stampTimeFound, bool deferSave);
QList<ZemvoUser *> usersFromStorageArray(CFArrayRef records, bool fullUpdate, bool returnExisting,
                                         bool stampTimeFound);
QString getSecureAlias(const QString &userID, int &status);
ZemvoUser *getSelfUser();
// False when the stored users could not be read.
bool loadAllUsers(bool dump);
ZemvoUser *getUserWithUserID(const QString &userID);
ZemvoUser *getUserWithServerIDHash(const QString &hash);
ZemvoUser *findUserWithServerIDHash(const QString &hash);
ZemvoUser *getUserWithUserIDOrName(const QString &text);
ZemvoUser *configureComplianceBot(const QString &name, const QString &keyHex, const QString &userName);
// Closing the database: every listed device and user is taken out of its
// list and released, and the self user is forgotten.
void releaseCachedUsersAndDevices();
// The stored user ID hash of an alias hash (empty when none).
QString userIDHashForAlias(const QString &aliasHash);

} // namespace ZemvoCore
