#pragma once

#include <zemvocore/ZemvoSecretString.h>

#include <functional>

#include <QByteArray>
#include <QRecursiveMutex>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

class zemvoDBEvent;

// The single gateway to the local store: one SQLCipher file in the data
// directory, one connection per thread, each used only by its thread.
//
// Locks: the database mutex serialises all SQL work of the store (setup,
// schema, upgrade, closing, and every row's statements); the connection
// mutex guards the connection table, the per-thread numbers and the
// counter. Both are recursive. Order: database mutex before connection
// mutex; no code takes the database mutex while holding the other.
//
// The database key text is held only sealed, under a random key made by
// each successful initializeDB, and is opened for each new connection.
class ZemvoDBAdapter
{
public:
    static QRecursiveMutex &databaseMutex();

    // Connections.
    static QSqlDatabase getDatabase();
    static QSqlDatabase openDatabase();
    static QSqlDatabase findThreadDatabase();
    // Key texts travel in wiping containers, down to the key pragma.
    static bool setupConnection(QSqlDatabase &db, const zemvo::SecretString &keyText, bool createSchema, bool primary);
    static QString queryPragma(const QString &name, const QSqlDatabase &db);
    static void closeThreadDatabase();
    static void closeDatabase();
    // On a connection's own thread: closes it when closeDatabase left it to
    // this thread.
    static void closeRetiredThreadDatabase();
    static bool isOpen();
    // A sign-in opened the store: a connection can be had on any thread.
    static bool hasSealedKey();
    static void dropDatabase();

    // Runs one statement on the handle (or on this thread's connection when
    // the handle is invalid) and logs a failure unless quiet.
    static QSqlQuery execQuery(const QString &sql, const QSqlDatabase &db = QSqlDatabase());
    static void setQuiet(bool quiet);
    // This thread's connection's statement of this text, prepared on first
    // use and kept until the connection closes. Copies share the statement;
    // use them under the database mutex. `prepared` says whether the query
    // holds the statement; when not, it holds the error and nothing is kept.
    static QSqlQuery preparedStatement(const QString &sql, bool *prepared = nullptr);

    // The database file.
    static QString getDatabaseName();
    static bool setDatabaseName(const QString &name);
    static QString databaseFilePath();
    static bool dbFileExists();

    // The database key file (the database file name followed by ".zmv").
    // Stores the key bytes, then derives the key text from them and the
    // password. A file that cannot be written yields no key at all: a store
    // keyed with it could not be opened at the next sign-in.
    static zemvo::SecretString writeDBKeyFile(const QByteArray &keyBytes, const QString &password);
    // Mode 0: the file holds the key bytes; mode 1: they are encrypted with
    // the server hash of the password.
    static zemvo::SecretString loadDBKey(const QString &password, const QString &deviceIdentifier, int mode);
    static QByteArray readDBKeyFileBytes(const QString &password, const QString &deviceIdentifier, int mode);
    static QByteArray readDBKeyFileRaw();
    static void removeDBKeyFile();
    static QString keyFilePath();

    // Opening a signed-in user's store, with repair and upgrade.
    static bool initializeDB(const zemvo::SecretString &keyText, zemvoDBEvent *sink);
    // The signed-in account's user settings (its envJson), which every
    // opening hands to EnvironmentMgr without saving; set by the runtime.
    static void setSignedInSettingsSource(std::function<QString()> source);
    static int checkForeignKeys(const QSqlDatabase &db);
    // The foreign-key check when due and VACUUM past the free-page
    // threshold (ZemvoDBUpgrade::runMaintenance) on this thread's
    // connection; returns whether either ran.
    static bool runMaintenance(qint64 nowSeconds);
    static bool rebuildTable(const QSqlDatabase &db, const QString &table, const QString &createStatement,
                             const QString &copyClause);
    static void exportFileNamesFromStoredMsgData();
    // The attachment names the stored file messages refer to; false (and
    // nothing known) when the messages could not be read.
    static bool getFileGuidsFromStoredMsgData(QStringList *guids);

    // Message queries and sign-in maintenance (ZemvoDBAdapterMessages.cpp).
    // The builders replace `query` with a fresh one on this thread's
    // connection, prepare and bind; the caller runs it. Clock values are
    // microseconds (timestamp * 1000000 + usec); -1 for no upper bound.
    static bool queryCallMessages(QSqlQuery &query, uint convo, qint64 earliestSeconds);
    static bool queryControlMessages(QSqlQuery &query, uint convo, qint64 before);
    static bool queryMessageByMsgID(QSqlQuery &query, uint convo, const QString &msgID);
    static bool queryMessageByClientMSN(QSqlQuery &query, uint convo, qint64 clientMSN);
    // Newest first; the lower bound is inclusive, the upper exclusive. limit
    // above 0: at most that many (only without a lower bound); 0: all; -1
    // with no upper bound: the unread ones. False when after > before.
    static bool queryCacheMessages(QSqlQuery &query, uint convo, qint64 before, qint64 after, int limit);
    static bool queryCacheMessagesFrom(QSqlQuery &query, uint convo, qint64 before, const QString &msgID);
    // The newest messages that are not hidden of every stored conversation:
    // its newest one and any of the same time.
    static bool queryNewestMessages(QSqlQuery &query);
    static int queryDeleteDeleteInvalidMessageTypes();
    static int queryDeleteDuplicateMessages();
    static int queryDeleteOldMessage(qint64 now);
    static void deleteExpiredFileMessages(qint64 now);
    static int deleteInboxMessageStubs();
    static qint64 queryOldestPersistedTimestamp(uint convo);
    static int queryUnreadCount(uint convo, qint64 since);
    static QString dbGetUserIdHashFromAlias(const QString &aliasHash);
    static QString getVGroupIDForClientMSN(quint64 clientMSN);
    static bool messageExists(const QString &msgID);
    // The ids among `msgIDs` that have a row, in one query per 500 ids.
    static QSet<QString> storedMessageIds(const QStringList &msgIDs);
    static QString dateTimeText(int seconds);

private:
    static void retireConnections();
    static void waitForRetiredConnections();
    static void closeConnection(int number);
    static void forgetConnection(int number);
    static bool sealKeyText(const zemvo::SecretString &keyText);
    static zemvo::SecretString openedKeyText();
};
