/*
 * Spells each table and column name of the store once, with one nested namespace of columns per
 * table, so that the schema and the statements agree. The constants are inline variables: the
 * program has a single object of each, and the schema's column lists keep pointers to them instead
 * of copies. The same column name recurs in several namespaces, so a statement that joins tables
 * has to qualify it. Changing a string alters the SQL built from it but not a table already
 * created in a store, which would then no longer match.
 */
#pragma once

#include <QString>
#include <QStringList>

// Table and column names of the local store. Statements are built from
// templates filled with these constants; named binds are a colon followed
// by the column name. The engine matches names without regard to case,
// which three of them rely on: the device table declares "appIDHAsh",
// the user table declares "userIDSec" (constant "UserIDSec") and its
// foreign key names "Zemvo_account".
namespace ZemvoDBNames {

// ZemvoDBSchema::createTableStatement() finds a table by comparing with these strings, and that
// comparison is case-sensitive, unlike the engine's: "zemvo_account" gives an empty statement.
inline const QString Zemvo_Account = QStringLiteral("Zemvo_Account");
inline const QString Zemvo_Convo = QStringLiteral("Zemvo_Convo");
inline const QString Zemvo_Message = QStringLiteral("Zemvo_Message");
inline const QString Zemvo_App = QStringLiteral("Zemvo_App");
inline const QString Zemvo_User = QStringLiteral("Zemvo_User");
// This table, Zemvo_RoomMaster and Zemvo_FileVault are created with the others but are not in
// tableList(), so code that walks that list does not reach them.
inline const QString Zemvo_ConvoUser = QStringLiteral("Zemvo_ConvoUser");
inline const QString Zemvo_RoomMaster = QStringLiteral("Zemvo_RoomMaster");
inline const QString Zemvo_SyncMsgEvents = QStringLiteral("Zemvo_SyncMsgEvents");
inline const QString Zemvo_FileVault = QStringLiteral("Zemvo_FileVault");
inline const QString Zemvo_KeyPair = QStringLiteral("Zemvo_KeyPair");
inline const QString Zemvo_Error = QStringLiteral("Zemvo_Error");
inline const QString Zemvo_Thumbnail = QStringLiteral("Zemvo_Thumbnail");
inline const QString Zemvo_Tombstone = QStringLiteral("Zemvo_Tombstone");
inline const QString Zemvo_Files = QStringLiteral("Zemvo_Files");

// The tables of account, app, conversation, message, user, key pair,
// error, thumbnail, sync events, tombstone and files, in this order.
QStringList tableList();

namespace Account {
// Declared INTEGER PRIMARY KEY, in SQLite an alias of the row id, which the engine fills in when
// an insert leaves it out. A leading underscore before a lower-case letter is reserved at global
// scope only, so this name has to stay inside a namespace.
inline const QString _id = QStringLiteral("_id");
inline const QString userName = QStringLiteral("userName");
inline const QString appID = QStringLiteral("appID");
inline const QString nextLoginTime = QStringLiteral("nextLoginTime");
inline const QString failedLoginCount = QStringLiteral("failedLoginCount");
inline const QString afEnable = QStringLiteral("afEnable");
inline const QString afSpeed = QStringLiteral("afSpeed");
inline const QString needsBackup = QStringLiteral("needsBackup");
inline const QString isNewUser = QStringLiteral("isNewUser");
inline const QString connectPopup = QStringLiteral("connectPopup");
inline const QString wasSynced = QStringLiteral("wasSynced");
inline const QString devTest = QStringLiteral("devTest");
inline const QString wsSeed = QStringLiteral("wsSeed");
// Declared BLOB, as is sessionTimeout, so the engine keeps a value in the type it was bound with:
// a bound string "30" stays text and does not equal the number 30 in a condition.
inline const QString defaultTTL = QStringLiteral("defaultTTL");
inline const QString sessionTimeout = QStringLiteral("sessionTimeout");
inline const QString vibrateEnabled = QStringLiteral("vibrateEnabled");
inline const QString highE = QStringLiteral("highE");
inline const QString lastAPID = QStringLiteral("lastAPID");
inline const QString gcmID = QStringLiteral("gcmID");
inline const QString lastScanTime = QStringLiteral("lastScanTime");
inline const QString lastMsgId = QStringLiteral("lastMsgId");
// This counter and nextExpectedClientMSN start at 1 in a new row, while Message::clientMSN
// defaults to 0, a value below the first one counted.
inline const QString nextClientMSN = QStringLiteral("nextClientMSN");
inline const QString nextExpectedClientMSN = QStringLiteral("nextExpectedClientMSN");
inline const QString isFriendFinderEnabled = QStringLiteral("isFriendFinderEnabled");
inline const QString sortMode = QStringLiteral("sortMode");
// This flag, migrationDoneOnDeleteCascade and ePrivateKeyMig default to 1, so a row inserted
// without them reads as already migrated.
inline const QString migrationDoneV3 = QStringLiteral("migrationDoneV3");
inline const QString migrationDoneOnDeleteCascade = QStringLiteral("migrationDoneOnDeleteCascade");
// Declared TEXT, whereas nextLoginTime is BIGINT: sorted in SQL, "9" comes after "10" here.
inline const QString lastLogoutTime = QStringLiteral("lastLogoutTime");
inline const QString ePrivateKey = QStringLiteral("ePrivateKey");
inline const QString ePrivateKeyMig = QStringLiteral("ePrivateKeyMig");
inline const QString userSigningKey = QStringLiteral("userSigningKey");
inline const QString bVersion = QStringLiteral("bVersion");
inline const QString bootTime = QStringLiteral("bootTime");
inline const QString lastEnterpriseDirectoryUpdate = QStringLiteral("lastEnterpriseDirectoryUpdate");
inline const QString networkId = QStringLiteral("networkId");
inline const QString networkName = QStringLiteral("networkName");
inline const QString networkAdminEmail = QStringLiteral("networkAdminEmail");
inline const QString networkImage = QStringLiteral("networkImage");
inline const QString networkVersion = QStringLiteral("networkVersion");
inline const QString verifyInfo = QStringLiteral("verifyInfo");
inline const QString envJson = QStringLiteral("envJson");
inline const QString refreshKey = QStringLiteral("refreshKey");
inline const QString rootKeys = QStringLiteral("rootKeys");
inline const QString complianceBotName = QStringLiteral("complianceBotName");
inline const QString complianceBotUname = QStringLiteral("complianceBotUname");
inline const QString complianceBotKey = QStringLiteral("complianceBotKey");
inline const QString restoredContactBackup = QStringLiteral("restoredContactBackup");
inline const QString restoredConvoBackup = QStringLiteral("restoredConvoBackup");
} // namespace Account

namespace Convo {
// The value that Message::convo, ConvoUser::convo, RoomMaster::room, SyncMsgEvents::convoID and
// FileVault::convo refer to.
inline const QString _id = QStringLiteral("_id");
// UNIQUE, so a second conversation with the same value is rejected, though several rows may hold
// NULL. Message::vGroupID is a separate, indexed text column with no foreign key to this one.
inline const QString vGroupID = QStringLiteral("vGroupID");
inline const QString unreadMessages = QStringLiteral("unreadMessages");
// Holds a User::_id, as the foreign key in the schema requires.
inline const QString lastUser = QStringLiteral("lastUser");
inline const QString lastTimestamp = QStringLiteral("lastTimestamp");
inline const QString account = QStringLiteral("account");
inline const QString needsInfo = QStringLiteral("needsInfo");
inline const QString vGroupTagSec = QStringLiteral("vGroupTagSec");
inline const QString isSticky = QStringLiteral("isSticky");
inline const QString isHidden = QStringLiteral("isHidden");
inline const QString isConvoStarred = QStringLiteral("isConvoStarred");
inline const QString destructTime = QStringLiteral("destructTime");
inline const QString shouldDisplayInConvoList = QStringLiteral("shouldDisplayInConvoList");
inline const QString convoType = QStringLiteral("convoType");
inline const QString masterOfRoom = QStringLiteral("masterOfRoom");
inline const QString roomPurpose = QStringLiteral("roomPurpose");
inline const QString createdBy = QStringLiteral("createdBy");
inline const QString createdDate = QStringLiteral("createdDate");
inline const QString guiVerificationState = QStringLiteral("guiVerificationState");
inline const QString keyVerLastMsgType = QStringLiteral("keyVerLastMsgType");
// Defaults to -1 here and in Message, which keeps a stored 0 distinct from a value that was not
// set.
inline const QString bor = QStringLiteral("bor");
// Like the timestamps after it, this one defaults to 0. The older-style lastTimestamp has no
// default and is NULL until written, and a comparison with NULL in SQL is not true.
inline const QString lastSortingTimestamp = QStringLiteral("lastSortingTimestamp");
inline const QString lastInboxTimestamp = QStringLiteral("lastInboxTimestamp");
inline const QString lastReadTimestamp = QStringLiteral("lastReadTimestamp");
inline const QString lastViewTimestamp = QStringLiteral("lastViewTimestamp");
inline const QString lastRecoverTimestamp = QStringLiteral("lastRecoverTimestamp");
inline const QString convoFlags = QStringLiteral("convoFlags");
inline const QString pendingRecovery = QStringLiteral("pendingRecovery");
} // namespace Convo

namespace Message {
// Error::msgRef and Thumbnail::msgRef refer to this value without a cascade, so with foreign keys
// enforced those rows have to go before the message does.
inline const QString _id = QStringLiteral("_id");
inline const QString state = QStringLiteral("state");
// Indexed but not unique: a lookup by this value may return more than one row.
inline const QString msgID = QStringLiteral("msgID");
inline const QString vGroupID = QStringLiteral("vGroupID");
// The trailing underscore is only in the C++ name, because class is a keyword; the column, and so
// the named bind, is plain "class".
inline const QString class_ = QStringLiteral("class");
inline const QString readTimestamp = QStringLiteral("readTimestamp");
inline const QString timestamp = QStringLiteral("timestamp");
// Second sort key after timestamp in the message indexes: of two messages with timestamp 100, the
// one with usec 5 comes before the one with usec 900.
inline const QString usec = QStringLiteral("usec");
inline const QString type = QStringLiteral("type");
inline const QString convo = QStringLiteral("convo");
inline const QString destructTime = QStringLiteral("destructTime");
// An integer that refers to App::_id, as userSender refers to User::_id. The text columns
// senderAppID and senderUserID have no foreign key, so they can hold a sender that has no row.
inline const QString appSender = QStringLiteral("appSender");
inline const QString userSender = QStringLiteral("userSender");
inline const QString senderAppID = QStringLiteral("senderAppID");
inline const QString senderUserID = QStringLiteral("senderUserID");
inline const QString bodyKey = QStringLiteral("bodyKey");
inline const QString bodyText = QStringLiteral("bodyText");
inline const QString bodyData = QStringLiteral("bodyData");
inline const QString tMsgID = QStringLiteral("tMsgID");
inline const QString ttl = QStringLiteral("ttl");
inline const QString needsSync = QStringLiteral("needsSync");
inline const QString isRead = QStringLiteral("isRead");
inline const QString bor = QStringLiteral("bor");
inline const QString isMsgStarred = QStringLiteral("isMsgStarred");
// NULL unless set, so finding messages without a file name takes IS NULL; a comparison with an
// empty string does not match those rows.
inline const QString msgFileName = QStringLiteral("msgFileName");
inline const QString skipCleanup = QStringLiteral("skipCleanup");
inline const QString clientMSN = QStringLiteral("clientMSN");
inline const QString isHidden = QStringLiteral("isHidden");
inline const QString retryCount = QStringLiteral("retryCount");
} // namespace Message

namespace App {
inline const QString _id = QStringLiteral("_id");
inline const QString appIDHash = QStringLiteral("appIDHash");
inline const QString appIDSec = QStringLiteral("appIDSec");
inline const QString pubKey = QStringLiteral("pubKey");
// Refers to User::userIDHash, a text, and not to User::_id as the user column of ConvoUser does.
inline const QString user = QStringLiteral("user");
inline const QString pubKey2 = QStringLiteral("pubKey2");
inline const QString verified = QStringLiteral("verified");
inline const QString ecSigningKeySig = QStringLiteral("ecSigningKeySig");
inline const QString needsSync = QStringLiteral("needsSync");
inline const QString serverStatus = QStringLiteral("serverStatus");
} // namespace App

namespace User {
inline const QString _id = QStringLiteral("_id");
// The parent key for App::user and Error::userRef. SQLite requires a referenced column to be a
// primary key or unique, so the UNIQUE in its declaration must stay.
inline const QString userIDHash = QStringLiteral("userIDHash");
// Case is ignored for the column but not for a named bind: ":UserIDSec" and ":userIDSec" are two
// different placeholders, so build both the template and the bind from this constant.
inline const QString UserIDSec = QStringLiteral("UserIDSec");
inline const QString userAliasHash = QStringLiteral("userAliasHash");
inline const QString userAlias = QStringLiteral("userAlias");
inline const QString userNameSec = QStringLiteral("userNameSec");
inline const QString uspsSec = QStringLiteral("uspsSec");
inline const QString userImageSec = QStringLiteral("userImageSec");
inline const QString isInactive = QStringLiteral("isInactive");
inline const QString isNoDevices = QStringLiteral("isNoDevices");
inline const QString isNotFederated = QStringLiteral("isNotFederated");
inline const QString isSuspended = QStringLiteral("isSuspended");
inline const QString account = QStringLiteral("account");
inline const QString isNew = QStringLiteral("isNew");
inline const QString isStarred = QStringLiteral("isStarred");
inline const QString isBlocked = QStringLiteral("isBlocked");
inline const QString timeFound = QStringLiteral("timeFound");
inline const QString timeLastActive = QStringLiteral("timeLastActive");
inline const QString sendToVerifiedAppsOnly = QStringLiteral("sendToVerifiedAppsOnly");
inline const QString advancedIdentityVerification = QStringLiteral("advancedIdentityVerification");
// Capital V here, lower case in App::verified; as placeholders the two differ.
inline const QString Verified = QStringLiteral("Verified");
inline const QString useSecureMedia = QStringLiteral("useSecureMedia");
inline const QString userSigningKey = QStringLiteral("userSigningKey");
inline const QString profileTimeStamp = QStringLiteral("profileTimeStamp");
inline const QString networkFlag = QStringLiteral("networkFlag");
inline const QString networkId = QStringLiteral("networkId");
inline const QString firstName = QStringLiteral("firstName");
inline const QString middleName = QStringLiteral("middleName");
inline const QString lastName = QStringLiteral("lastName");
inline const QString userCustomName = QStringLiteral("userCustomName");
inline const QString isBot = QStringLiteral("isBot");
inline const QString isActiveBot = QStringLiteral("isActiveBot");
inline const QString profileRefreshTime = QStringLiteral("profileRefreshTime");
inline const QString locationShareAppID = QStringLiteral("locationShareAppID");
inline const QString locationShareMsgID = QStringLiteral("locationShareMsgID");
inline const QString locationShareEditTime = QStringLiteral("locationShareEditTime");
inline const QString locationShareExpiration = QStringLiteral("locationShareExpiration");
// Latitude and longitude default to 0, which is also a valid coordinate, so the value alone does
// not show whether a position was stored.
inline const QString locationShareLatitude = QStringLiteral("locationShareLatitude");
inline const QString locationShareLongitude = QStringLiteral("locationShareLongitude");
inline const QString securityLevelId = QStringLiteral("securityLevelId");
} // namespace User

namespace ConvoUser {
// Refers to User::_id and is unique together with convo, so a user is listed at most once per
// conversation.
inline const QString user = QStringLiteral("user");
inline const QString convo = QStringLiteral("convo");
inline const QString userSigningKey = QStringLiteral("userSigningKey");
} // namespace ConvoUser

namespace RoomMaster {
inline const QString master = QStringLiteral("master");
inline const QString room = QStringLiteral("room");
} // namespace RoomMaster

namespace SyncMsgEvents {
// Unique together with msgID: the same msgID may occur in two conversations but not twice in one.
inline const QString convoID = QStringLiteral("convoID");
inline const QString msgID = QStringLiteral("msgID");
inline const QString msgKey = QStringLiteral("msgKey");
inline const QString senderUserIDHash = QStringLiteral("senderUserIDHash");
inline const QString senderAppIDHash = QStringLiteral("senderAppIDHash");
inline const QString msgType = QStringLiteral("msgType");
inline const QString ctlMsgType = QStringLiteral("ctlMsgType");
inline const QString timestamp = QStringLiteral("timestamp");
inline const QString idStateKey = QStringLiteral("idStateKey");
} // namespace SyncMsgEvents

namespace FileVault {
inline const QString convo = QStringLiteral("convo");
inline const QString guid = QStringLiteral("guid");
inline const QString domain = QStringLiteral("domain");
inline const QString key = QStringLiteral("key");
inline const QString version = QStringLiteral("version");
inline const QString fileHash = QStringLiteral("fileHash");
inline const QString timestamp = QStringLiteral("timestamp");
inline const QString fileData = QStringLiteral("fileData");
} // namespace FileVault

namespace KeyPair {
inline const QString dnd = QStringLiteral("dnd");
inline const QString expireTime = QStringLiteral("expireTime");
// Indexed for lookup but not unique, and the table declares no primary key, so the engine accepts
// several rows with one identifier.
inline const QString identifier = QStringLiteral("identifier");
inline const QString privateKey = QStringLiteral("privateKey");
inline const QString publicKey = QStringLiteral("publicKey");
inline const QString timestamp = QStringLiteral("timestamp");
inline const QString threshold = QStringLiteral("threshold");
} // namespace KeyPair

namespace Error {
inline const QString _id = QStringLiteral("_id");
inline const QString msgRef = QStringLiteral("msgRef");
// Holds a User::userIDHash, while msgRef beside it holds the numeric Message::_id.
inline const QString userRef = QStringLiteral("userRef");
inline const QString code = QStringLiteral("code");
inline const QString stringSec = QStringLiteral("stringSec");
} // namespace Error

namespace Thumbnail {
inline const QString _id = QStringLiteral("_id");
// Required, like thumbId and imgBlob: an insert that leaves one of them NULL fails.
inline const QString msgRef = QStringLiteral("msgRef");
inline const QString thumbId = QStringLiteral("thumbId");
inline const QString imgBlob = QStringLiteral("imgBlob");
} // namespace Thumbnail

namespace Tombstone {
// Unique, but without a foreign key to the conversation table, so a row can outlast the
// conversation it names. The lower-case g differs from Convo::vGroupID, which matters for named
// binds.
inline const QString vgroupId = QStringLiteral("vgroupId");
inline const QString timestamp = QStringLiteral("timestamp");
} // namespace Tombstone

namespace Files {
inline const QString fileName = QStringLiteral("fileName");
inline const QString state = QStringLiteral("state");
// ZemvoDBFilesTable::addEntry() does not write this column, so its rows carry the default 0.
inline const QString destructTime = QStringLiteral("destructTime");
} // namespace Files

} // namespace ZemvoDBNames
