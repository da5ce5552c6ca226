// Saves N user rows one ZemvoUser::Save at a time, against a bare SQLCipher
// loop on the same connection that prepares its insert once and runs each
// row in autocommit. Rounds alternate the two, each on a fresh store file;
// the figure and the baseline are medians in rows per second, and the ratio
// is figure / baseline (1.0: saving costs no more than the bare loop).
//
//   bench_user_row_saves [rows=20000] [rounds=5]
#include "BenchTiming.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoUser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDriver>
#include <QStringList>
#include <QVariant>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using ZemvoCore::ZemvoUser;

namespace {

// The same key goes to every store the rounds open, so the two loops do not differ in it.
const QString keyHex = QStringLiteral("8c1f3b0a7d2e4f6091a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f7a8");

// What a looked-up user carries: hashes, sealed id, alias and name, a key.
struct Row
{
    // Both hashes are 32 random bytes written as 64 hex digits, so they are bound as text, while
    // the sealed fields stay binary.
    QString hash;
    QString aliasHash;
    QByteArray idSec;
    QByteArray alias;
    QByteArray nameSec;
    QByteArray signingKey;
    QString userID;
};

// Fills the array in 32-bit words, so size must be a multiple of 4: 48 bytes take 12 words. A
// remainder would stay uninitialized.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// Built once, before any clock starts, so that generating random data is not timed and both loops
// write identical rows.
std::vector<Row> makeRows(int count)
{
    std::vector<Row> rows;
    rows.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        rows.push_back({QString::fromLatin1(randomBytes(32).toHex()), QString::fromLatin1(randomBytes(32).toHex()),
                        randomBytes(64), randomBytes(64), randomBytes(48), randomBytes(160),
                        QStringLiteral("user%1@example.com").arg(i)});
    }
    return rows;
}

// Replaces the store with an empty one holding just the account row that the users refer to. The
// previous store must be closed first, which main does after every pass.
bool openFreshStore()
{
    const QString file = ZemvoDBAdapter::databaseFilePath();
    // The write-ahead log and shared-memory files belong to the database file and go with it, so
    // the new file does not meet the log of the old one. Removing a file that does not exist, as
    // on the first pass, merely returns false, which is ignored.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(file + suffix);
    // Users belong to the account row.
    return ZemvoDBAdapter::initializeDB(zemvo::SecretString(keyHex.toStdString().c_str()), nullptr)
           && ZemvoDBAdapter::execQuery(QStringLiteral("INSERT INTO Zemvo_Account (_id) VALUES (1)")).isActive();
}

// Returns the nanoseconds for saving all rows, or 0 once a save fails, which main treats as a
// failed run. Building the ZemvoUser objects is part of the time.
double savePass(const std::vector<Row> &rows)
{
    QElapsedTimer timer;
    timer.start();
    for (const Row &r : rows) {
        auto *user = new ZemvoUser;
        user->userIDHash = r.hash;
        user->userAliasHash = r.aliasHash;
        user->UserIDSec = r.idSec;
        user->userAlias = r.alias;
        user->userNameSec = r.nameSec;
        user->userSigningKey = r.signingKey;
        user->userID = r.userID;
        user->setModified(true);
        if (!user->Save()) {
            fprintf(stderr, "save failed\n");
            return 0;
        }
    }
    return double(timer.nsecsElapsed());
}

// Inserts the same rows through the SQLite C interface and returns the nanoseconds taken, or 0 if
// the statement cannot be prepared.
double barePass(const std::vector<Row> &rows)
{
    QSqlDatabase db = ZemvoDBAdapter::getDatabase();
    // The handle is borrowed from the Qt connection: it is used here but not closed, and closing
    // stays with ZemvoDBAdapter.
    auto *handle = static_cast<sqlite3 *>(db.driver()->handle().value<void *>());
    // The columns a save writes: the seven carried values first, then the
    // 29 flags, times and names a new user leaves at zero.
    const QStringList others{"isInactive", "isStarred", "account", "timeFound", "useSecureMedia", "Verified",
                             "profileTimeStamp", "networkFlag", "networkId", "firstName", "middleName", "lastName",
                             "isBlocked", "timeLastActive", "userCustomName", "isBot", "isActiveBot",
                             "profileRefreshTime", "locationShareAppID", "locationShareMsgID",
                             "locationShareEditTime", "locationShareExpiration", "locationShareLatitude",
                             "locationShareLongitude", "isNoDevices", "isNotFederated", "isSuspended",
                             "securityLevelId", "uspsSec"};
    // The names fill %1 and an equal number of placeholders fills %2, so the two lists cannot
    // drift apart: 7 fixed columns and 29 others make 36 parameters.
    const QByteArray sql = QStringLiteral("INSERT INTO Zemvo_User (_id, userIDHash, UserIDSec, userAliasHash, userAlias, "
                                          "userNameSec, userSigningKey, %1) VALUES (?, ?, ?, ?, ?, ?, ?%2)")
                               .arg(others.join(QStringLiteral(", ")), QStringLiteral(", ?").repeated(others.size()))
                               .toUtf8();
    // SQLite numbers parameters from 1 and the first seven are taken, so others starts at 8;
    // account has index 2 there and becomes parameter 10.
    const int accountColumn = 8 + int(others.indexOf(QStringLiteral("account")));
    // Started after the SQL text is built but before it is prepared, so the single prepare counts
    // towards the baseline.
    QElapsedTimer timer;
    timer.start();
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(handle, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        fprintf(stderr, "prepare failed: %s\n", sqlite3_errmsg(handle));
        return 0;
    }
    // Ids are handed out from 1, which cannot clash because the user table of a fresh store is
    // empty.
    int id = 1;
    for (const Row &r : rows) {
        sqlite3_bind_int(stmt, 1, id++);
        // The length is in bytes, while QString counts 16-bit units: a hash of 64 characters is
        // passed as 128. SQLITE_TRANSIENT makes SQLite copy the data during the bind.
        sqlite3_bind_text16(stmt, 2, r.hash.utf16(), r.hash.size() * 2, SQLITE_TRANSIENT);
        sqlite3_bind_blob(stmt, 3, r.idSec.constData(), r.idSec.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text16(stmt, 4, r.aliasHash.utf16(), r.aliasHash.size() * 2, SQLITE_TRANSIENT);
        sqlite3_bind_blob(stmt, 5, r.alias.constData(), r.alias.size(), SQLITE_TRANSIENT);
        sqlite3_bind_blob(stmt, 6, r.nameSec.constData(), r.nameSec.size(), SQLITE_TRANSIENT);
        sqlite3_bind_blob(stmt, 7, r.signingKey.constData(), r.signingKey.size(), SQLITE_TRANSIENT);
        // Runs over parameters 8 to 36. Parameter 10, account, gets 1 to match the account row
        // made by openFreshStore; the others get 0.
        for (int column = 8; column <= 7 + int(others.size()); ++column)
            sqlite3_bind_int(stmt, column, column == accountColumn ? 1 : 0);
        if (sqlite3_step(stmt) != SQLITE_DONE) {
            fprintf(stderr, "insert failed: %s\n", sqlite3_errmsg(handle));
            break;
        }
        // A statement that has been stepped must be reset before it takes new bindings. Old values
        // survive a reset, but the next row overwrites all 36.
        sqlite3_reset(stmt);
    }
    // The statement has to be gone before main closes the database, since SQLite does not fully
    // close a connection that still has statements.
    sqlite3_finalize(stmt);
    return double(timer.nsecsElapsed());
}


} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QThread::currentThread()->setObjectName(QStringLiteral("bench"));
    // atoi gives 0 for text that is not a number, so such an argument, like 0 or a negative one,
    // becomes 1 here and for rounds.
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 20000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    setupDataDirectories(dir.path());
    qputenv("QT_LOGGING_RULES", "zemvo.*.debug=false");
    const std::vector<Row> rows = makeRows(count);

    std::vector<double> saves;
    std::vector<double> bare;
    for (int round = 0; round < rounds; ++round) {
        // Even rounds save first and odd rounds run the bare loop first; with 5 rounds, saving
        // leads in rounds 0, 2 and 4.
        for (int pass = 0; pass < 2; ++pass) {
            // Alternate which loop runs first so neither always gets the warmer cache.
            const bool saving = (pass == 0) == (round % 2 == 0);
            if (!openFreshStore())
                return 1;
            const double ns = saving ? savePass(rows) : barePass(rows);
            // Closed after the time is taken and before the next openFreshStore deletes the files.
            ZemvoDBAdapter::closeDatabase();
            // Zero is the failure value of both passes, and stopping here also keeps it out of the
            // division below. There, 20,000 rows in 2e9 ns become 10,000 rows/s.
            if (ns <= 0)
                return 1;
            (saving ? saves : bare).push_back(count / (ns / 1e9));
        }
    }
    const double figure = bench::median(saves);
    const double baseline = bench::median(bare);
    printf("user row saves (%d rows, %d rounds): %.0f rows/s, bare SQLCipher loop %.0f rows/s, ratio %.2f\n", count,
           rounds, figure, baseline, figure / baseline);
    return 0;
}
