#include "ZemvoDBAdapter.h"

#include "EnvironmentMgr.h"

#include "QSQLCipherDriver.h"
#include "QSQLCipherDriverPlugin.h"
#include "ZemvoConvo.h"
#include "ZemvoDBKeySeal.h"
#include "ZemvoDBSchema.h"
#include "ZemvoDBUpgrade.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoWalCheckpoint.h"
#include "zemvoDBEvent.h"
#include "ZemvoSqlDriverImport.h"
#include "ZemvoStoreLog.h"
#include "ZemvoUser.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoLogger.h"

#include <QFile>
#include <mutex>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QMutexLocker>
#include <QPointer>
#include <QSet>
#include <QSqlError>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <optional>

namespace {

constexpr qint64 kWalSizeLimitBytes = 4 * 1024 * 1024;

struct AdapterState
{
    QRecursiveMutex databaseMutex;
    // A standard mutex, so ThreadSanitizer sees the connections' hand-over
    // between threads (Qt's mutexes wait inside the uninstrumented library).
    std::recursive_mutex connectionMutex;
    QString databaseName = QStringLiteral("zemvo_db.sqlite");
    int nextConnection = 1;
    QMap<int, QSqlDatabase> connections;
    // The thread that opened each connection (null once that thread is
    // gone), and in it an object through which a close is posted to it.
    QHash<int, QPointer<QThread>> owners;
    QHash<int, QPointer<QObject>> closers;
    // Connections closeDatabase left to their own threads to close; the
    // condition tells a waiting close when one of them has gone.
    QSet<int> retired;
    std::atomic<int> retiredCount{0};
    std::mutex retiredMutex;
    std::condition_variable retiredClosed;
    // Prepared statements by connection number, then by text.
    QHash<int, QHash<QString, QSqlQuery>> statements;
    QByteArray sealedKey;
    QByteArray sealingKey;
    std::atomic<bool> quiet{false};
};

AdapterState &state()
{
    static AdapterState s;
    return s;
}

// The calling thread's connection number; empty until the thread first asks.
thread_local std::optional<int> threadConnection;

int &threadConnectionNumber()
{
    if (!threadConnection)
        threadConnection = 0;
    return *threadConnection;
}

// The key text goes into the key statement as a blob literal; anything but
// hexadecimal digits there would change the statement.
bool isHexKey(const QByteArray &key)
{
    if (key.isEmpty() || key.size() % 2 != 0)
        return false;
    for (char c : key) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

QString nativeError(const QSqlError &error)
{
    return QStringLiteral("(%1) %2").arg(error.nativeErrorCode(), error.text());
}

} // namespace

QRecursiveMutex &ZemvoDBAdapter::databaseMutex()
{
    return state().databaseMutex;
}

QSqlDatabase ZemvoDBAdapter::openDatabase()
{
    AdapterState &s = state();
    const std::lock_guard<std::recursive_mutex> lock(s.connectionMutex);
    // Referencing the import unit keeps the driver registration linked in.
    if (!zemvoSqlDriverImported())
        return QSqlDatabase();
    const int number = s.nextConnection;
    const QString name = QThread::currentThread()->objectName() + QLatin1Char('_') + QString::number(number);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QLatin1String(QSQLCipherDriverPlugin::driverName), name);
        db.setDatabaseName(databaseFilePath());
        if (db.open()) {
            threadConnectionNumber() = number;
            s.connections.insert(number, db);
            s.owners.insert(number, QThread::currentThread());
            // Made here, so it lives in (and takes posted calls on) this thread.
            s.closers.insert(number, new QObject);
            ++s.nextConnection;
            return db;
        }
        qCCritical(lcStore).noquote().nospace() << "DATABASE CONNECT (" << name
                                                << "): Error opening database, " << nativeError(db.lastError());
    }
    QSqlDatabase::removeDatabase(name);
    return QSqlDatabase();
}

QSqlDatabase ZemvoDBAdapter::findThreadDatabase()
{
    AdapterState &s = state();
    const std::lock_guard<std::recursive_mutex> lock(s.connectionMutex);
    // A connection the store's close left to this thread goes now.
    if (s.retired.contains(threadConnectionNumber()))
        closeRetiredThreadDatabase();
    return s.connections.value(threadConnectionNumber());
}

bool ZemvoDBAdapter::setupConnection(QSqlDatabase &db, const zemvo::SecretString &keyText, bool createSchema,
                                     bool primary)
{
    QMutexLocker lock(&databaseMutex());
    QString cipherVersion;
    auto *driver = qobject_cast<QSQLCipherDriver *>(db.driver());
    // The statement is built once at its full size, so no partial copy of
    // the key is left behind; it is wiped after use.
    const QByteArray key = QByteArray::fromRawData(keyText.data(), int(keyText.size()));
    QByteArray statement;
    if (driver && isHexKey(key)) {
        static const QByteArray head = QByteArrayLiteral("PRAGMA key = \"x'"), tail = QByteArrayLiteral("'\"");
        statement.reserve(head.size() + key.size() + tail.size());
        statement.append(head).append(key).append(tail);
    }
    if (statement.isEmpty() || !driver->execSecretStatement(statement)) {
        const QSqlError error = driver && !statement.isEmpty()
                                    ? driver->lastError()
                                    : QSqlError(QString(), QStringLiteral("the key is not hexadecimal text"),
                                                QSqlError::ConnectionError, QStringLiteral("-1"));
        ZemvoDBKeySeal::wipe(statement);
        qCCritical(lcStore).noquote().nospace() << "DATABASE CONNECT (" << db.connectionName()
                                                << "): Error setting key for the database, " << nativeError(error);
        db = QSqlDatabase(); // the caller's handle must not keep the connection alive
        closeThreadDatabase();
        return false;
    }
    {
        QSqlQuery version(QStringLiteral("PRAGMA cipher_version"), db);
        if (version.next())
            cipherVersion = version.value(0).toString();
        QSqlQuery pragma(db);
        pragma.exec(QStringLiteral("PRAGMA cipher_compatibility = 3;"));
        pragma.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        pragma.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
        pragma.exec(QStringLiteral("PRAGMA temp_store = MEMORY"));
        // The log shrinks back to this once a checkpoint has emptied it
        // (checkpoints may now run behind a burst of writes).
        pragma.exec(QStringLiteral("PRAGMA journal_size_limit = %1").arg(kWalSizeLimitBytes));
    }
    ZemvoWalCheckpoint::install(driver->connection());
    if (createSchema)
        ZemvoDBSchema::createTables(db);
    QSqlError readError;
    {
        QSqlQuery probe(QStringLiteral("SELECT COUNT(*) from Zemvo_User"), db);
        if (!probe.isActive())
            readError = probe.lastError();
    }
    if (readError.isValid()) {
        qCCritical(lcStore).noquote().nospace() << "DATABASE CONNECT (" << db.connectionName()
                                                << "): Password error opening database, " << nativeError(readError);
        db = QSqlDatabase();
        closeThreadDatabase();
        return false;
    }
    qCDebug(lcStore).noquote().nospace()
        << "DATABASE CONNECT" << (primary ? " (primary)" : "") << ": (" << db.connectionName() << ", "
        << "sqlCipher " << cipherVersion << ", " << queryPragma(QStringLiteral("locking_mode"), db) << ", "
        << queryPragma(QStringLiteral("journal_mode"), db) << ", " << queryPragma(QStringLiteral("synchronous"), db)
        << ", " << queryPragma(QStringLiteral("temp_store"), db) << ")";
    QSqlQuery(QStringLiteral("PRAGMA foreign_keys = ON"), db);
    return true;
}

QString ZemvoDBAdapter::queryPragma(const QString &name, const QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral("PRAGMA %1").arg(name)) || !query.exec()) {
        qCWarning(lcStore).noquote() << "DATABASE PRAGMA: failed to query pragma " + name;
        return QString();
    }
    if (!query.next())
        return name + QStringLiteral("=[NoResult]");
    const QVariant value = query.value(0);
    if (!value.canConvert<QString>())
        return name + QStringLiteral("=[UnknownDataType]");
    return name + QLatin1Char('=') + value.toString();
}

QSqlDatabase ZemvoDBAdapter::getDatabase()
{
    if (!hasSealedKey()) {
        qCCritical(lcStore) << "DATABASE CONNECT GET: failed, primary connection has not yet been opened via "
                               "initializeDB().";
        return QSqlDatabase();
    }
    QSqlDatabase db = findThreadDatabase();
    if (db.isValid())
        return db;
    // Only a new connection needs the key opened.
    const zemvo::SecretString key = openedKeyText();
    if (key.empty())
        return QSqlDatabase();
    db = openDatabase();
    if (!db.isValid())
        return QSqlDatabase();
    const bool ok = setupConnection(db, key, false, false);
    return ok ? db : QSqlDatabase();
}

void ZemvoDBAdapter::closeThreadDatabase()
{
    AdapterState &s = state();
    const std::lock_guard<std::recursive_mutex> lock(s.connectionMutex);
    if (!threadConnection) {
        qCDebug(lcStore) << "DATABASE CONNECT CLOSE: Connection not found, no thread local data found.";
        return;
    }
    const int number = *threadConnection;
    if (!s.connections.contains(number)) {
        qCDebug(lcStore) << "DATABASE CONNECT CLOSE: Connection not found.";
        return;
    }
    QString name;
    forgetConnection(number);
    {
        QSqlDatabase db = s.connections.take(number);
        name = db.connectionName();
        {
            QSqlQuery optimize(db);
            optimize.exec(QStringLiteral("PRAGMA analysis_limit=400"));
            optimize.exec(QStringLiteral("PRAGMA optimize"));
        }
        qCDebug(lcStore).noquote() << "DATABASE CONNECT CLOSE: Connection removed - " + name;
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    *threadConnection = 0;
}

// Every thread closes its own connection: a connection is used only by
// the thread that opened it, and closing it from another thread could pull
// it from under a statement running there. The calling thread's connection
// and those of threads that have ended close here; every other one is
// retired, and its thread is asked to close it (it also does so itself the
// next time it reaches for the store). No new connection opens meanwhile:
// the key is cleared first.
void ZemvoDBAdapter::closeDatabase()
{
    retireConnections();
    waitForRetiredConnections();
}

// How long a close waits for the other threads to close their connections;
// a thread that is stuck meanwhile closes its own when it next reaches for
// the store.
constexpr auto kRetiredCloseWait = std::chrono::seconds(10);

// Without the store's locks, so a thread that waits for one of them to run
// its statement reaches its event loop and the posted close.
void ZemvoDBAdapter::waitForRetiredConnections()
{
    AdapterState &s = state();
    const auto deadline = std::chrono::steady_clock::now() + kRetiredCloseWait;
    for (;;) {
        {
            // A thread that ended before it closed its connection uses it no
            // more: it is closed here.
            const std::lock_guard<std::recursive_mutex> lock(s.connectionMutex);
            for (int number : QList<int>(s.retired.begin(), s.retired.end())) {
                const QPointer<QThread> owner = s.owners.value(number);
                if (!owner || owner->isFinished())
                    closeConnection(number);
            }
            if (s.retired.isEmpty())
                return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            qCWarning(lcStore) << "DATABASE CONNECTION CLOSE: A thread has not closed its connection yet";
            return;
        }
        std::unique_lock<std::mutex> wait(s.retiredMutex);
        s.retiredClosed.wait_until(wait, std::min(deadline, now + std::chrono::milliseconds(100)),
                                   [&s] { return s.retiredCount.load() == 0; });
    }
}

void ZemvoDBAdapter::retireConnections()
{
    AdapterState &s = state();
    QMutexLocker lock(&databaseMutex());
    // Cached rows go before the connections; conversations first, since
    // they point at users.
    ZemvoCore::ZemvoConvo::releaseAllConvos();
    ZemvoCore::releaseCachedUsersAndDevices();
    const std::lock_guard<std::recursive_mutex> connections(s.connectionMutex);
    ZemvoDBKeySeal::wipe(s.sealedKey);
    ZemvoDBKeySeal::wipe(s.sealingKey);
    s.sealedKey.clear();
    s.sealingKey.clear();
    const int own = threadConnection ? *threadConnection : 0;
    const QList<int> numbers = s.connections.keys();
    for (int number : numbers) {
        const QPointer<QThread> owner = s.owners.value(number);
        if (number == own || !owner || owner->isFinished()) {
            closeConnection(number);
            continue;
        }
        if (!s.retired.contains(number)) {
            s.retired.insert(number);
            std::lock_guard<std::mutex> count(s.retiredMutex);
            ++s.retiredCount;
        }
        if (QObject *closer = s.closers.value(number))
            QMetaObject::invokeMethod(closer, &ZemvoDBAdapter::closeRetiredThreadDatabase, Qt::QueuedConnection);
    }
    if (own != 0 && threadConnection)
        *threadConnection = 0;
}

// Under the connection mutex: closes and forgets one connection.
void ZemvoDBAdapter::closeConnection(int number)
{
    AdapterState &s = state();
    forgetConnection(number);
    QString name;
    {
        QSqlDatabase db = s.connections.take(number);
        name = db.connectionName();
        qCDebug(lcStore).noquote() << "DATABASE CONNECTION CLOSE: Connection removed - " + name;
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Under the connection mutex: the bookkeeping of one connection, its
// prepared statements and its closer (released on the thread it lives in).
void ZemvoDBAdapter::forgetConnection(int number)
{
    AdapterState &s = state();
    s.statements.remove(number);
    const QPointer<QThread> owner = s.owners.take(number);
    if (s.retired.remove(number)) {
        {
            std::lock_guard<std::mutex> wake(s.retiredMutex);
            --s.retiredCount;
        }
        s.retiredClosed.notify_all();
    }
    if (QPointer<QObject> closer = s.closers.take(number)) {
        if (!owner || owner == QThread::currentThread() || owner->isFinished())
            delete closer.data();
        else
            closer->deleteLater();
    }
}

// On the connection's own thread: closes it when closeDatabase retired it.
void ZemvoDBAdapter::closeRetiredThreadDatabase()
{
    AdapterState &s = state();
    const std::lock_guard<std::recursive_mutex> lock(s.connectionMutex);
    if (!threadConnection || !s.retired.contains(*threadConnection))
        return;
    closeConnection(*threadConnection);
    *threadConnection = 0;
}

bool ZemvoDBAdapter::isOpen()
{
    AdapterState &s = state();
    const std::lock_guard<std::recursive_mutex> lock(s.connectionMutex);
    if (!threadConnection)
        return false;
    const auto it = s.connections.constFind(*threadConnection);
    if (it == s.connections.constEnd() || s.retired.contains(*threadConnection)) {
        qCDebug(lcStore) << "DATABASE CONNECTION ISOPEN: Connection not found.";
        return false;
    }
    return it->isOpen();
}

void ZemvoDBAdapter::dropDatabase()
{
    if (!isOpen())
        return;
    closeDatabase();
}

QSqlQuery ZemvoDBAdapter::execQuery(const QString &sql, const QSqlDatabase &db)
{
    const QSqlDatabase target = db.isValid() ? db : getDatabase();
    QSqlQuery query(target);
    if (!target.isValid() || !target.isOpen()) {
        // Run nothing on a closed handle; report like any failed statement.
        if (!state().quiet)
            qCCritical(lcStore).noquote().nospace() << "DATABASE QUERY: failed query = '" << ZemvoLogger::redacted(sql)
                                                    << "', error = Driver not loaded";
        return query;
    }
    query.exec(sql);
    if (query.lastError().isValid() && !state().quiet) {
        qCCritical(lcStore).noquote().nospace() << "DATABASE QUERY: failed query = '" << ZemvoLogger::redacted(sql)
                                                << "', error = " << query.lastError().text();
    }
    return query;
}

QSqlQuery ZemvoDBAdapter::preparedStatement(const QString &sql, bool *prepared)
{
    if (prepared)
        *prepared = false;
    const QSqlDatabase db = getDatabase();
    AdapterState &s = state();
    const std::lock_guard<std::recursive_mutex> lock(s.connectionMutex);
    const int number = threadConnectionNumber();
    QSqlQuery query(db);
    if (!db.isValid())
        return query;
    QHash<QString, QSqlQuery> &kept = s.statements[number];
    const auto cached = kept.constFind(sql);
    if (cached != kept.constEnd())
        query = *cached;
    else if (query.prepare(sql))
        kept.insert(sql, query);
    else
        return query;
    if (prepared)
        *prepared = true;
    return query;
}

void ZemvoDBAdapter::setQuiet(bool quiet)
{
    state().quiet = quiet;
}

QString ZemvoDBAdapter::getDatabaseName()
{
    const std::lock_guard<std::recursive_mutex> lock(state().connectionMutex);
    return state().databaseName;
}

bool ZemvoDBAdapter::setDatabaseName(const QString &name)
{
    if (isOpen()) {
        qCWarning(lcStore) << "DATABASE: You can NOT change the name on the database if it's open!";
        return false;
    }
    const std::lock_guard<std::recursive_mutex> lock(state().connectionMutex);
    state().databaseName = name;
    return true;
}

QString ZemvoDBAdapter::databaseFilePath()
{
    return getDataFilePath(getDatabaseName());
}

bool ZemvoDBAdapter::dbFileExists()
{
    return QFile::exists(databaseFilePath());
}

bool ZemvoDBAdapter::sealKeyText(const zemvo::SecretString &keyText)
{
    AdapterState &s = state();
    const QByteArray plain = QByteArray::fromRawData(keyText.data(), int(keyText.size()));
    QByteArray sealingKey = ZemvoDBKeySeal::newKey();
    QByteArray sealed = ZemvoDBKeySeal::seal(plain, sealingKey);
    if (sealed.isEmpty())
        return false;
    const std::lock_guard<std::recursive_mutex> lock(s.connectionMutex);
    s.sealingKey = sealingKey;
    s.sealedKey = sealed;
    return true;
}

bool ZemvoDBAdapter::hasSealedKey()
{
    AdapterState &s = state();
    const std::lock_guard<std::recursive_mutex> lock(s.connectionMutex);
    return !s.sealedKey.isEmpty();
}

zemvo::SecretString ZemvoDBAdapter::openedKeyText()
{
    AdapterState &s = state();
    const std::lock_guard<std::recursive_mutex> lock(s.connectionMutex);
    if (s.sealedKey.isEmpty())
        return {};
    QByteArray opened = ZemvoDBKeySeal::open(s.sealedKey, s.sealingKey);
    zemvo::SecretString key(opened.constData(), std::size_t(opened.size()));
    ZemvoDBKeySeal::wipe(opened);
    return key;
}

namespace {

std::mutex g_settingsMutex;
std::function<QString()> g_signedInSettings;

} // namespace

void ZemvoDBAdapter::setSignedInSettingsSource(std::function<QString()> source)
{
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_signedInSettings = std::move(source);
}

bool ZemvoDBAdapter::initializeDB(const zemvo::SecretString &keyText, zemvoDBEvent *sink)
{
    QMutexLocker lock(&databaseMutex());
    qCInfo(lcStore) << "DATABASE CONNECT: initializeDB, encrypted is" << true;
    if (isOpen()) {
        qCWarning(lcStore) << "DATABASE CONNECT: Database is already open, this is an error";
        return false;
    }
    // A file of no bytes holds no store (an earlier first open that failed
    // before the schema was written); it gets the schema like a new one.
    const bool isNew = QFileInfo(databaseFilePath()).size() == 0;
    QSqlDatabase db = findThreadDatabase();
    if (!db.isValid() && !keyText.empty()) {
        db = openDatabase();
        if (db.isValid() && !setupConnection(db, keyText, isNew, true))
            db = QSqlDatabase();
    }
    if (db.isValid() && !sealKeyText(keyText)) {
        closeThreadDatabase();
        db = QSqlDatabase();
    }
    if (!db.isValid()) {
        qCCritical(lcStore) << "DATABASE CONNECT: Can't get access to the database";
        return false;
    }
    // The foreign-key check and VACUUM cost most of an open as the store
    // grows; they run on the database worker after sign-in (runMaintenance),
    // the check only when an upgrade asks for it or it is due.
    ZemvoDBSchema::createIndexes(db);
    if (ZemvoDBUpgrade::addMissingColumns(db, sink)) {
        ZemvoDBUpgrade::markCheckDue(db);
        if (sink)
            sink->dbDownloadStarted(false);
    }
    // A signed-in user's own settings come back with the store.
    std::function<QString()> settings;
    {
        std::lock_guard<std::mutex> settingsLock(g_settingsMutex);
        settings = g_signedInSettings;
    }
    const QString json = settings ? settings() : QString();
    if (!json.isEmpty())
        if (EnvironmentMgr *environment = EnvironmentMgr::instance())
            environment->loadUserSettings(json, false);
    return true;
}

int ZemvoDBAdapter::checkForeignKeys(const QSqlDatabase &db)
{
    return ZemvoDBUpgrade::checkForeignKeys(db);
}

bool ZemvoDBAdapter::runMaintenance(qint64 nowSeconds)
{
    if (!hasSealedKey()) // no store opened by a sign-in
        return false;
    const QSqlDatabase db = getDatabase();
    if (!db.isValid() || !db.isOpen())
        return false;
    const ZemvoDBUpgrade::Maintenance done = ZemvoDBUpgrade::runMaintenance(db, nowSeconds);
    return done.checked || done.vacuumed;
}

bool ZemvoDBAdapter::rebuildTable(const QSqlDatabase &db, const QString &table, const QString &createStatement,
                                  const QString &copyClause)
{
    return ZemvoDBUpgrade::rebuildTable(db, table, createStatement, copyClause);
}

void ZemvoDBAdapter::exportFileNamesFromStoredMsgData()
{
    ZemvoDBUpgrade::exportFileNames();
}

bool ZemvoDBAdapter::getFileGuidsFromStoredMsgData(QStringList *guids)
{
    return ZemvoDBUpgrade::fileGuids(guids);
}
