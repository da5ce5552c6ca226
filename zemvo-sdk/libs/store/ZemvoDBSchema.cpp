/*
 * Builds and runs the SQL that creates the store's tables and indexes. Static arrays describe the
 * columns, tableDefs ties each array to its table name, and tableConstraints() adds the keys that
 * span columns or tables. createTableStatement() joins these parts into one statement;
 * createTables() runs it for each definition and then calls createIndexes(), since an index needs
 * its table to exist. A new table therefore needs a name constant, a column array, an entry in
 * tableDefs and, where it has keys, a branch in tableConstraints().
 */
#include "ZemvoDBSchema.h"

#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"

#include <QSqlQuery>

namespace N = ZemvoDBNames;

namespace {

// One column definition. The statement uses spelledAs when it is set and the shared constant
// otherwise, so a table keeps its declared spelling while other code uses the constant.
struct ColumnDef
{
    // Only the address is stored, so the arrays do not depend on the QString constants having been
    // constructed yet; the text is read when a statement is built.
    const QString *name;
    const char *declared;   // type and constraint, exactly as stored in the file
    const char *spelledAs;  // the declared name where it differs in case
};

// The order of entries is the column order of the created table, which SELECT * and an INSERT
// without a column list follow. An entry added here reaches newly created tables only, because
// CREATE TABLE does not alter one that exists.
const ColumnDef accountColumns[] = {
    {&N::Account::_id, "INTEGER PRIMARY KEY", nullptr},
    {&N::Account::userName, "BLOB", nullptr},
    {&N::Account::appID, "BLOB", nullptr},
    {&N::Account::nextLoginTime, "BIGINT", nullptr},
    {&N::Account::failedLoginCount, "INTEGER", nullptr},
    {&N::Account::afEnable, "INTEGER", nullptr},
    {&N::Account::afSpeed, "INTEGER", nullptr},
    {&N::Account::needsBackup, "INTEGER", nullptr},
    {&N::Account::isNewUser, "INTEGER", nullptr},
    {&N::Account::connectPopup, "INTEGER", nullptr},
    {&N::Account::wasSynced, "INTEGER", nullptr},
    {&N::Account::devTest, "BLOB", nullptr},
    {&N::Account::wsSeed, "BLOB", nullptr},
    {&N::Account::defaultTTL, "BLOB", nullptr},
    {&N::Account::sessionTimeout, "BLOB", nullptr},
    {&N::Account::vibrateEnabled, "INTEGER", nullptr},
    {&N::Account::highE, "INTEGER", nullptr},
    {&N::Account::lastAPID, "INTEGER", nullptr},
    {&N::Account::gcmID, "TEXT", nullptr},
    {&N::Account::lastScanTime, "INTEGER", nullptr},
    {&N::Account::lastMsgId, "INTEGER DEFAULT 0", nullptr},
    {&N::Account::nextClientMSN, "INTEGER DEFAULT 1", nullptr},
    {&N::Account::nextExpectedClientMSN, "INTEGER DEFAULT 1", nullptr},
    {&N::Account::isFriendFinderEnabled, "INTEGER default 1", nullptr},
    {&N::Account::sortMode, "INTEGER", nullptr},
    {&N::Account::migrationDoneV3, "INTEGER default 1", nullptr},
    {&N::Account::migrationDoneOnDeleteCascade, "INTEGER default 1", nullptr},
    {&N::Account::lastLogoutTime, "TEXT", nullptr},
    {&N::Account::ePrivateKey, "BLOB", nullptr},
    {&N::Account::ePrivateKeyMig, "INTEGER DEFAULT 1", nullptr},
    {&N::Account::userSigningKey, "BLOB", nullptr},
    {&N::Account::bVersion, "INTEGER DEFAULT 0", nullptr},
    {&N::Account::bootTime, "BIGINT DEFAULT 0", nullptr},
    {&N::Account::lastEnterpriseDirectoryUpdate, "BIGINT DEFAULT 0", nullptr},
    {&N::Account::networkId, "TEXT", nullptr},
    {&N::Account::networkName, "TEXT", nullptr},
    {&N::Account::networkAdminEmail, "TEXT", nullptr},
    {&N::Account::networkImage, "BLOB", nullptr},
    {&N::Account::networkVersion, "INTEGER DEFAULT 0", nullptr},
    {&N::Account::verifyInfo, "BLOB", nullptr},
    {&N::Account::envJson, "BLOB", nullptr},
    {&N::Account::refreshKey, "BLOB", nullptr},
    {&N::Account::rootKeys, "BLOB", nullptr},
    {&N::Account::complianceBotName, "BLOB", nullptr},
    {&N::Account::complianceBotUname, "BLOB", nullptr},
    {&N::Account::complianceBotKey, "BLOB", nullptr},
    {&N::Account::restoredContactBackup, "INTEGER DEFAULT 0", nullptr},
    {&N::Account::restoredConvoBackup, "INTEGER DEFAULT 0", nullptr},
};

// SQLite does not enforce the lengths in VARCHAR(150) or VARCHAR(35); a longer text is stored
// whole, so a limit has to be applied before the insert.
const ColumnDef convoColumns[] = {
    {&N::Convo::_id, "INTEGER PRIMARY KEY", nullptr},
    {&N::Convo::vGroupID, "TEXT UNIQUE", nullptr},
    {&N::Convo::unreadMessages, "INTEGER", nullptr},
    {&N::Convo::lastUser, "INTEGER", nullptr},
    {&N::Convo::lastTimestamp, "INTEGER", nullptr},
    {&N::Convo::account, "INTEGER", nullptr},
    {&N::Convo::needsInfo, "INTEGER", nullptr},
    {&N::Convo::vGroupTagSec, "BLOB", nullptr},
    {&N::Convo::isSticky, "INTEGER", nullptr},
    {&N::Convo::isHidden, "INTEGER", nullptr},
    {&N::Convo::isConvoStarred, "INTEGER", nullptr},
    {&N::Convo::destructTime, "INTEGER", nullptr},
    {&N::Convo::shouldDisplayInConvoList, "INTEGER", nullptr},
    {&N::Convo::convoType, "INTEGER", nullptr},
    {&N::Convo::masterOfRoom, "INTEGER", nullptr},
    {&N::Convo::roomPurpose, "VARCHAR(150)", nullptr},
    {&N::Convo::createdBy, "INTEGER", nullptr},
    {&N::Convo::createdDate, "VARCHAR(35)", nullptr},
    {&N::Convo::guiVerificationState, "INTEGER", nullptr},
    {&N::Convo::keyVerLastMsgType, "INTEGER", nullptr},
    {&N::Convo::bor, "INTEGER DEFAULT -1", nullptr},
    {&N::Convo::lastSortingTimestamp, "INTEGER DEFAULT 0", nullptr},
    {&N::Convo::lastInboxTimestamp, "INTEGER DEFAULT 0", nullptr},
    {&N::Convo::lastReadTimestamp, "INTEGER DEFAULT 0", nullptr},
    {&N::Convo::lastViewTimestamp, "INTEGER DEFAULT 0", nullptr},
    {&N::Convo::lastRecoverTimestamp, "INTEGER DEFAULT 0", nullptr},
    {&N::Convo::convoFlags, "INTEGER DEFAULT 0", nullptr},
    {&N::Convo::pendingRecovery, "INTEGER DEFAULT 0", nullptr},
};

// Columns with a default can be left out of an insert and still compare as numbers; those without
// one, such as timestamp and ttl, are then NULL.
const ColumnDef messageColumns[] = {
    {&N::Message::_id, "INTEGER PRIMARY KEY", nullptr},
    {&N::Message::state, "INTEGER DEFAULT 0", nullptr},
    {&N::Message::msgID, "text", nullptr},
    {&N::Message::vGroupID, "TEXT", nullptr},
    {&N::Message::class_, "INTEGER", nullptr},
    {&N::Message::readTimestamp, "INTEGER DEFAULT 0", nullptr},
    {&N::Message::timestamp, "INTEGER", nullptr},
    {&N::Message::usec, "INTEGER DEFAULT 0", nullptr},
    {&N::Message::type, "TEXT", nullptr},
    {&N::Message::convo, "INTEGER", nullptr},
    {&N::Message::destructTime, "INTEGER", nullptr},
    {&N::Message::appSender, "INTEGER", nullptr},
    {&N::Message::userSender, "INTEGER", nullptr},
    {&N::Message::senderAppID, "TEXT", nullptr},
    {&N::Message::senderUserID, "TEXT", nullptr},
    {&N::Message::bodyKey, "BLOB", nullptr},
    {&N::Message::bodyText, "STRING", nullptr},
    {&N::Message::bodyData, "BLOB", nullptr},
    {&N::Message::tMsgID, "STRING", nullptr},
    {&N::Message::ttl, "INTEGER", nullptr},
    {&N::Message::needsSync, "INTEGER DEFAULT 0", nullptr},
    {&N::Message::isRead, "INTEGER DEFAULT 0", nullptr},
    {&N::Message::bor, "INTEGER DEFAULT -1", nullptr},
    {&N::Message::isMsgStarred, "INTEGER DEFAULT 0", nullptr},
    {&N::Message::msgFileName, "TEXT DEFAULT NULL", nullptr},
    {&N::Message::skipCleanup, "INTEGER DEFAULT 0", nullptr},
    {&N::Message::clientMSN, "INTEGER DEFAULT 0", nullptr},
    {&N::Message::isHidden, "INTEGER DEFAULT 0", nullptr},
    {&N::Message::retryCount, "INTEGER DEFAULT 0", nullptr},
};

// The user column is TEXT because it holds the parent's userIDHash; its type has to go with that
// column, not with the integer _id.
const ColumnDef appColumns[] = {
    {&N::App::_id, "INTEGER PRIMARY KEY", nullptr},
    {&N::App::appIDHash, "TEXT UNIQUE", "appIDHAsh"},
    {&N::App::appIDSec, "BLOB", nullptr},
    {&N::App::pubKey, "BLOB", nullptr},
    {&N::App::user, "TEXT", nullptr},
    {&N::App::pubKey2, "BLOB", nullptr},
    {&N::App::verified, "INTEGER", nullptr},
    {&N::App::ecSigningKeySig, "BLOB", nullptr},
    {&N::App::needsSync, "INTEGER", nullptr},
    {&N::App::serverStatus, "INTEGER DEFAULT 0", nullptr},
};

// userIDHash has to stay UNIQUE, since the foreign keys of the app and error tables refer to it.
const ColumnDef userColumns[] = {
    {&N::User::_id, "INTEGER PRIMARY KEY", nullptr},
    {&N::User::userIDHash, "TEXT UNIQUE", nullptr},
    {&N::User::UserIDSec, "BLOB", "userIDSec"},
    {&N::User::userAliasHash, "TEXT", nullptr},
    {&N::User::userAlias, "BLOB", nullptr},
    {&N::User::userNameSec, "BLOB", nullptr},
    {&N::User::uspsSec, "BLOB", nullptr},
    {&N::User::userImageSec, "BLOB", nullptr},
    {&N::User::isInactive, "INTEGER", nullptr},
    {&N::User::isNoDevices, "INTEGER DEFAULT 0", nullptr},
    {&N::User::isNotFederated, "INTEGER DEFAULT 0", nullptr},
    {&N::User::isSuspended, "INTEGER DEFAULT 0", nullptr},
    {&N::User::account, "INTEGER", nullptr},
    {&N::User::isNew, "INTEGER", nullptr},
    {&N::User::isStarred, "INTEGER DEFAULT 0", nullptr},
    {&N::User::isBlocked, "INTEGER DEFAULT 0", nullptr},
    {&N::User::timeFound, "INTEGER DEFAULT 0", nullptr},
    {&N::User::timeLastActive, "INTEGER DEFAULT 0", nullptr},
    {&N::User::sendToVerifiedAppsOnly, "INTEGER", nullptr},
    {&N::User::advancedIdentityVerification, "INTEGER", nullptr},
    {&N::User::Verified, "INTEGER", nullptr},
    {&N::User::useSecureMedia, "INTEGER", nullptr},
    {&N::User::userSigningKey, "BLOB", nullptr},
    {&N::User::profileTimeStamp, "INTEGER", nullptr},
    {&N::User::networkFlag, "INTEGER", nullptr},
    {&N::User::networkId, "TEXT", nullptr},
    {&N::User::firstName, "VARCHAR(36)", nullptr},
    {&N::User::middleName, "VARCHAR(36)", nullptr},
    {&N::User::lastName, "VARCHAR(36)", nullptr},
    {&N::User::userCustomName, "TEXT", nullptr},
    {&N::User::isBot, "INTEGER DEFAULT 0", nullptr},
    {&N::User::isActiveBot, "INTEGER DEFAULT 0", nullptr},
    {&N::User::profileRefreshTime, "INTEGER DEFAULT 0", nullptr},
    {&N::User::locationShareAppID, "STRING", nullptr},
    {&N::User::locationShareMsgID, "STRING", nullptr},
    {&N::User::locationShareEditTime, "INTEGER DEFAULT 0", nullptr},
    {&N::User::locationShareExpiration, "INTEGER DEFAULT 0", nullptr},
    {&N::User::locationShareLatitude, "DOUBLE DEFAULT 0", nullptr},
    {&N::User::locationShareLongitude, "DOUBLE DEFAULT 0", nullptr},
    {&N::User::securityLevelId, "INTEGER DEFAULT 0", nullptr},
};

// No _id column: the pair of user and convo identifies a row, through the UNIQUE clause added in
// tableConstraints().
const ColumnDef convoUserColumns[] = {
    {&N::ConvoUser::user, "INTEGER", nullptr},
    {&N::ConvoUser::convo, "INTEGER", nullptr},
    {&N::ConvoUser::userSigningKey, "BLOB", nullptr},
};

const ColumnDef roomMasterColumns[] = {
    {&N::RoomMaster::master, "INTEGER", nullptr},
    {&N::RoomMaster::room, "INTEGER", nullptr},
};

// The uniqueness of convoID with msgID spans two columns, so it is declared in tableConstraints()
// and cannot be seen in this list.
const ColumnDef syncMsgEventsColumns[] = {
    {&N::SyncMsgEvents::convoID, "INTEGER", nullptr},
    {&N::SyncMsgEvents::msgID, "TEXT", nullptr},
    {&N::SyncMsgEvents::msgKey, "BLOB", nullptr},
    {&N::SyncMsgEvents::senderUserIDHash, "TEXT", nullptr},
    {&N::SyncMsgEvents::senderAppIDHash, "TEXT", nullptr},
    {&N::SyncMsgEvents::msgType, "TEXT", nullptr},
    {&N::SyncMsgEvents::ctlMsgType, "TEXT", nullptr},
    {&N::SyncMsgEvents::timestamp, "INTEGER", nullptr},
    {&N::SyncMsgEvents::idStateKey, "BLOB", nullptr},
};

const ColumnDef fileVaultColumns[] = {
    {&N::FileVault::convo, "INTEGER", nullptr},
    {&N::FileVault::guid, "TEXT", nullptr},
    {&N::FileVault::domain, "TEXT", nullptr},
    {&N::FileVault::key, "BLOB", nullptr},
    {&N::FileVault::version, "INTEGER", nullptr},
    {&N::FileVault::fileHash, "TEXT", nullptr},
    {&N::FileVault::timestamp, "INTEGER", nullptr},
    {&N::FileVault::fileData, "BLOB", nullptr},
};

// Has neither a key nor a constraint of its own; the index on identifier only speeds up lookups.
const ColumnDef keyPairColumns[] = {
    {&N::KeyPair::dnd, "INTEGER", nullptr},
    {&N::KeyPair::expireTime, "INTEGER", nullptr},
    {&N::KeyPair::identifier, "INTEGER", nullptr},
    {&N::KeyPair::privateKey, "BLOB", nullptr},
    {&N::KeyPair::publicKey, "BLOB", nullptr},
    {&N::KeyPair::timestamp, "INTEGER", nullptr},
    {&N::KeyPair::threshold, "INTEGER", nullptr},
};

const ColumnDef errorColumns[] = {
    {&N::Error::_id, "INTEGER PRIMARY KEY", nullptr},
    {&N::Error::msgRef, "INTEGER", nullptr},
    {&N::Error::userRef, "TEXT", nullptr},
    {&N::Error::code, "INTEGER", nullptr},
    {&N::Error::stringSec, "BLOB", nullptr},
};

// imgBlob rejects NULL but accepts a blob of zero length, so a reader may still meet an empty
// image.
const ColumnDef thumbnailColumns[] = {
    {&N::Thumbnail::_id, "INTEGER PRIMARY KEY", nullptr},
    {&N::Thumbnail::msgRef, "INTEGER NOT NULL", nullptr},
    {&N::Thumbnail::thumbId, "INTEGER NOT NULL", nullptr},
    {&N::Thumbnail::imgBlob, "BLOB NOT NULL", nullptr},
};

const ColumnDef tombstoneColumns[] = {
    {&N::Tombstone::vgroupId, "VARCHAR(100) UNIQUE", nullptr},
    {&N::Tombstone::timestamp, "INTEGER", nullptr},
};

// The UNIQUE here is what ZemvoDBFilesTable::addEntry() relies on; without it each INSERT OR
// REPLACE would add another row for the same file.
const ColumnDef filesColumns[] = {
    {&N::Files::fileName, "TEXT UNIQUE", nullptr},
    {&N::Files::state, "INTEGER", nullptr},
    {&N::Files::destructTime, "INTEGER DEFAULT 0", nullptr},
};


// Ties a table name to its column array. The array is held as a plain pointer, so its length has
// to travel with it in columnCount.
struct TableDef
{
    const QString *name;
    const ColumnDef *columns;
    int columnCount;
};

// Takes the array by reference so that the compiler deduces its length: filesColumns gives N = 3.
// An entry added to an array is thus counted without further edits. Inside this template N is that
// number and hides the namespace alias of the same name.
template <int N>
constexpr TableDef table(const QString *name, const ColumnDef (&columns)[N])
{
    return TableDef{name, columns, N};
}

// Creation order.
const TableDef tableDefs[] = {
    table(&N::Zemvo_Account, accountColumns),
    table(&N::Zemvo_Convo, convoColumns),
    table(&N::Zemvo_Message, messageColumns),
    table(&N::Zemvo_App, appColumns),
    table(&N::Zemvo_User, userColumns),
    table(&N::Zemvo_ConvoUser, convoUserColumns),
    table(&N::Zemvo_RoomMaster, roomMasterColumns),
    table(&N::Zemvo_SyncMsgEvents, syncMsgEventsColumns),
    table(&N::Zemvo_FileVault, fileVaultColumns),
    table(&N::Zemvo_KeyPair, keyPairColumns),
    table(&N::Zemvo_Error, errorColumns),
    table(&N::Zemvo_Thumbnail, thumbnailColumns),
    table(&N::Zemvo_Tombstone, tombstoneColumns),
    table(&N::Zemvo_Files, filesColumns),
};

// With convo, Zemvo_Convo and _id this gives "FOREIGN KEY(convo) REFERENCES Zemvo_Convo(_id)".
// With cascade set, deleting the parent row also deletes the rows that refer to it; without it,
// the delete is refused while such rows exist, provided foreign keys are enforced on the
// connection.
QString foreignKey(const QString &column, const QString &parent, const QString &parentColumn,
                   bool cascade = false)
{
    const QString clause = QStringLiteral("FOREIGN KEY(%1) REFERENCES %2(%3)").arg(column, parent, parentColumn);
    return cascade ? clause + QStringLiteral(" ON DELETE CASCADE") : clause;
}

// Makes the combination unique, not either column alone: (1, 2) and (1, 3) may both be stored, a
// second (1, 2) may not.
QString unique(const QString &first, const QString &second)
{
    return QStringLiteral("UNIQUE(%1, %2)").arg(first, second);
}

// Returns the clauses that follow the column list, or an empty list for a table that has none.
// Deleting a conversation cascades to its user links, masters, sync events and vault files, but
// not to its messages, and deleting a message does not cascade to its errors or thumbnails. With
// enforcement on, the order is therefore errors and thumbnails, then messages, then the
// conversation.
QStringList tableConstraints(const QString &table)
{
    if (table == N::Zemvo_Convo)
        return {foreignKey(N::Convo::lastUser, N::Zemvo_User, N::User::_id),
                foreignKey(N::Convo::account, N::Zemvo_Account, N::Account::_id)};
    if (table == N::Zemvo_Message)
        return {foreignKey(N::Message::convo, N::Zemvo_Convo, N::Convo::_id),
                foreignKey(N::Message::appSender, N::Zemvo_App, N::App::_id),
                foreignKey(N::Message::userSender, N::Zemvo_User, N::User::_id)};
    if (table == N::Zemvo_App)
        return {foreignKey(N::App::user, N::Zemvo_User, N::User::userIDHash)};
    if (table == N::Zemvo_User) // the account table named in lower case, as in every existing file
        return {foreignKey(N::User::account, QStringLiteral("Zemvo_account"), N::Account::_id)};
    // Both sides cascade, so a link disappears with either the user or the conversation.
    if (table == N::Zemvo_ConvoUser)
        return {foreignKey(N::ConvoUser::user, N::Zemvo_User, N::User::_id, true),
                foreignKey(N::ConvoUser::convo, N::Zemvo_Convo, N::Convo::_id, true),
                unique(N::ConvoUser::user, N::ConvoUser::convo)};
    // Only the room side cascades: a user who is still the master of a room cannot be deleted
    // while foreign keys are enforced.
    if (table == N::Zemvo_RoomMaster)
        return {foreignKey(N::RoomMaster::master, N::Zemvo_User, N::User::_id),
                foreignKey(N::RoomMaster::room, N::Zemvo_Convo, N::Convo::_id, true),
                unique(N::RoomMaster::master, N::RoomMaster::room)};
    if (table == N::Zemvo_SyncMsgEvents)
        return {foreignKey(N::SyncMsgEvents::convoID, N::Zemvo_Convo, N::Convo::_id, true),
                unique(N::SyncMsgEvents::convoID, N::SyncMsgEvents::msgID)};
    if (table == N::Zemvo_FileVault)
        return {foreignKey(N::FileVault::convo, N::Zemvo_Convo, N::Convo::_id, true)};
    // The two references differ in kind: msgRef points to the message's numeric _id, userRef to
    // the user's text hash.
    if (table == N::Zemvo_Error)
        return {foreignKey(N::Error::msgRef, N::Zemvo_Message, N::Message::_id),
                foreignKey(N::Error::userRef, N::Zemvo_User, N::User::userIDHash)};
    if (table == N::Zemvo_Thumbnail)
        return {foreignKey(N::Thumbnail::msgRef, N::Zemvo_Message, N::Message::_id)};
    // Reached by the account, key pair, tombstone and files tables, whose rules all stand in their
    // column declarations.
    return {};
}

} // namespace

// Lists 11 of the 14 tables in tableDefs, in an order of its own; it takes no part in creating
// them.
QStringList ZemvoDBNames::tableList()
{
    // Built on the first call and kept; C++ makes that initialization thread-safe, and the
    // returned QStringList shares its data with this one until someone modifies it.
    static const QStringList tables{Zemvo_Account, Zemvo_App, Zemvo_Convo, Zemvo_Message,
                                    Zemvo_User, Zemvo_KeyPair, Zemvo_Error, Zemvo_Thumbnail,
                                    Zemvo_SyncMsgEvents, Zemvo_Tombstone, Zemvo_Files};
    return tables;
}

// For Zemvo_Tombstone the result is "CREATE TABLE Zemvo_Tombstone (vgroupId VARCHAR(100) UNIQUE,
// timestamp INTEGER)". A name that is not in tableDefs, or that differs in case, gives a null
// string.
QString ZemvoDBSchema::createTableStatement(const QString &table)
{
    for (const TableDef &def : tableDefs) {
        if (*def.name != table)
            continue;
        QStringList parts;
        for (int i = 0; i < def.columnCount; ++i) {
            const ColumnDef &column = def.columns[i];
            // Picks the declared spelling, so the app table gets "appIDHAsh" although the constant
            // reads "appIDHash".
            const QString name = column.spelledAs ? QString::fromLatin1(column.spelledAs) : *column.name;
            parts << name + QLatin1Char(' ') + QLatin1String(column.declared);
        }
        // SQL requires table constraints after the last column definition, so they are appended
        // once the loop is done.
        parts << tableConstraints(table);
        return QStringLiteral("CREATE TABLE %1 (%2)").arg(table, parts.join(QLatin1String(", ")));
    }
    return QString();
}

// Columns declared UNIQUE are missing here because SQLite already keeps an index for them. In an
// index over several columns the order counts: it serves conditions on the leading columns, so the
// unread index helps a search by convo and class_ sorted by time, but not one by class_ alone.
QStringList ZemvoDBSchema::indexStatements()
{
    // The third placeholder takes one column or a comma-separated list, as in "CREATE INDEX
    // Zemvo_Message_time_Index ON Zemvo_Message (timestamp, usec)". arg() returns a new string, so
    // the template can be reused for each index.
    const QString index = QStringLiteral("CREATE INDEX %1 ON %2 (%3)");
    return {
        index.arg(QStringLiteral("Zemvo_KeyPair_ident_Index"), N::Zemvo_KeyPair, N::KeyPair::identifier),
        index.arg(QStringLiteral("Zemvo_Convo_lastTimestamp"), N::Zemvo_Convo, N::Convo::lastTimestamp),
        index.arg(QStringLiteral("Zemvo_Message_msgID_Index"), N::Zemvo_Message, N::Message::msgID),
        index.arg(QStringLiteral("Zemvo_Message_vGroupID_Index"), N::Zemvo_Message, N::Message::vGroupID),
        index.arg(QStringLiteral("Zemvo_Message_convo_Index"), N::Zemvo_Message, N::Message::convo),
        // A conversation's messages in time order: its pages and its oldest.
        index.arg(QStringLiteral("Zemvo_Message_convo_time_Index"), N::Zemvo_Message,
                  QStringList{N::Message::convo, N::Message::timestamp, N::Message::usec}.join(QLatin1String(", "))),
        index.arg(QStringLiteral("Zemvo_Message_time_Index"), N::Zemvo_Message,
                  QStringList{N::Message::timestamp, N::Message::usec}.join(QLatin1String(", "))),
        index.arg(QStringLiteral("Zemvo_Message_unread_Index"), N::Zemvo_Message,
                  QStringList{N::Message::convo, N::Message::class_, N::Message::timestamp, N::Message::usec}
                      .join(QLatin1String(", "))),
        index.arg(QStringLiteral("Zemvo_Message_msgFileName_Index"), N::Zemvo_Message, N::Message::msgFileName),
        index.arg(QStringLiteral("Zemvo_App_user_Index"), N::Zemvo_App, N::App::user),
        index.arg(QStringLiteral("Zemvo_ConvoUser_convo_user_Index"), N::Zemvo_ConvoUser,
                  QStringList{N::ConvoUser::convo, N::ConvoUser::user}.join(QLatin1String(", "))),
    };
}

// The conversation table is created before the user table it refers to; SQLite accepts this
// because it looks up the parent table when rows change, not when the child is created. The
// statement has no IF NOT EXISTS, so a table that is already there stays as it is and its
// statement fails.
void ZemvoDBSchema::createTables(const QSqlDatabase &db)
{
    for (const TableDef &def : tableDefs) {
        QSqlQuery query = ZemvoDBAdapter::execQuery(createTableStatement(*def.name), db);
        // Ends the statement before the next one changes the schema on the same connection.
        query.finish();
    }
    createIndexes(db);
}

// Can also run on a store that already has some of the indexes: CREATE INDEX fails for an existing
// name, the result is not checked, and the loop goes on to create the others.
void ZemvoDBSchema::createIndexes(const QSqlDatabase &db)
{
    // Held until the function returns, so it covers the whole stretch between the two setQuiet()
    // calls.
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    ZemvoDBAdapter::setQuiet(true);
    const QStringList statements = indexStatements();
    for (const QString &statement : statements) {
        QSqlQuery query = ZemvoDBAdapter::execQuery(statement, db);
        query.finish();
    }
    // Sets a fixed false rather than the earlier value, and an early return added above would skip
    // it.
    ZemvoDBAdapter::setQuiet(false);
}
