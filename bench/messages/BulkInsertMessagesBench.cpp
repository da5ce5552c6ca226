// Storing a batch of 10,000 received messages with bulkInsertMessages,
// against a bare SQLCipher loop that inserts the same rows with one prepared
// statement in one transaction, on the same kind of keyed file (schema and
// pragmas of the store). Runs alternate; the ratio is the median of the
// ratios of adjacent pairs. Times are the thread's CPU time.
#include "BenchTiming.h"
#include "ZemvoAccount.h"
#include "ZemvoConvoLink.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBObject.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoInbox.h"
#include "ZemvoMessageEnvironment.h"
#include "ZemvoMessageList.h"
#include "ZemvoMessagePersistence.h"
#include "ZemvoMessageWriter.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <vector>

using namespace ZemvoCore;

namespace {

const QString keyHex = QStringLiteral("5d1c3b0a7d2e4f6091a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f7a8");
constexpr int rowCount = 10000;
constexpr int rounds = 9;
constexpr int convoId = 1;

class BenchConvo : public ZemvoDBObject, public ZemvoConvoLink
{
public:
    BenchConvo() { setId(convoId); }
    void onRowLoaded() override {}
    ZemvoConvo *linkedConvo() override { return nullptr; }
    int convoRowId() const override { return id(); }
    QString convoVGroupID() const override { return QStringLiteral("S-bench"); }
    int convoKind() const override { return 1; }
    ZemvoMessageList *convoMessageList() override { return &list; }
    void lowerEarliestCleanupTime(qint64) override {}
    QList<ZemvoUser *> convoMembers() override { return {}; }
    ZemvoMessageList list;
};

// A received text as the commit worker hands it over: a body of a few
// hundred bytes, its display text and key.
QList<ZemvoMessage *> makeBatch(BenchConvo *convo)
{
    QList<ZemvoMessage *> batch;
    const QByteArray body(320, 'b');
    for (int i = 0; i < rowCount; ++i) {
        auto *m = new ZemvoInbox(MsgState_Committed, false, QStringLiteral("srv-%1").arg(i), convo->convoVGroupID(),
                                 1000, 0, 1700000000 + i / 10, (i % 10) * 1000, QStringLiteral("app-hash"),
                                 QStringLiteral("user-hash"), i + 1, nullptr);
        m->convo = convo;
        m->bodyData = body;
        m->bodyKey = QByteArray(48, 'k');
        m->bodyText = QStringLiteral("message text number %1").arg(i);
        m->ttl = 86400;
        m->destructTime = m->timestamp + m->ttl;
        batch << m;
    }
    return batch;
}

// A fresh store file with the account and conversation rows.
bool createStore(const QString &name)
{
    ZemvoDBAdapter::setDatabaseName(name);
    if (!ZemvoDBAdapter::initializeDB(zemvo::SecretString(keyHex.toStdString().c_str()), nullptr))
        return false;
    ZemvoAccount account("user", "app", "refresh", "roots", "node", 0, "root", "verify", -1);
    account.Save();
    ZemvoDBAdapter::execQuery(QStringLiteral("INSERT INTO Zemvo_Convo(_id, vGroupID, account) VALUES(1, 'S-bench', 1)"))
        .finish();
    // Both sides start from an empty write-ahead log, as a file just opened.
    ZemvoDBAdapter::execQuery(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")).finish();
    return account.id() == 1;
}

void removeStore()
{
    const QString file = ZemvoDBAdapter::databaseFilePath();
    ZemvoDBAdapter::closeDatabase();
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(file + suffix);
}

// CPU seconds of this thread (user and system): what the insert costs,
// without the waits that other processes on a shared machine add.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double oursOnce(BenchConvo *convo, ZemvoAccount **account)
{
    if (!createStore(QStringLiteral("bench_ours.sqlite")))
        return -1;
    ZemvoAccount stored(1);
    *account = &stored;
    const QList<ZemvoMessage *> batch = makeBatch(convo);
    const double start = threadSeconds();
    const int written = bulkInsertMessages(batch, true);
    const double elapsed = threadSeconds() - start;
    *account = nullptr;
    qDeleteAll(batch);
    removeStore();
    return written == rowCount ? elapsed : -1;
}

bool exec(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void bindText(sqlite3_stmt *s, int i, const QByteArray &utf8)
{
    sqlite3_bind_text(s, i, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
}

void bindBlob(sqlite3_stmt *s, int i, const QByteArray &bytes)
{
    sqlite3_bind_blob(s, i, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
}

// The same rows through the engine's own interface: one statement, positional
// binds in column order, one transaction.
double bareOnce(BenchConvo *convo)
{
    if (!createStore(QStringLiteral("bench_bare.sqlite")))
        return -1;
    const QByteArray path = ZemvoDBAdapter::databaseFilePath().toUtf8();
    ZemvoDBAdapter::closeDatabase();
    const QList<ZemvoMessage *> batch = makeBatch(convo);
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const QByteArray key = "PRAGMA key = \"x'" + keyHex.toLatin1() + "'\"";
    bool ok = exec(db, key.constData()) && exec(db, "PRAGMA cipher_compatibility = 3")
              && exec(db, "PRAGMA journal_mode = WAL")
              && exec(db, "PRAGMA synchronous = NORMAL") && exec(db, "PRAGMA temp_store = MEMORY")
              && exec(db, "PRAGMA foreign_keys = ON") && exec(db, "SELECT count(*) FROM sqlite_master");
    const QByteArray sql = ZemvoMessageWriter::insertTemplate().toUtf8();
    const double start = threadSeconds();
    sqlite3_stmt *s = nullptr;
    ok = ok && sqlite3_prepare_v2(db, sql.constData(), sql.size(), &s, nullptr) == SQLITE_OK;
    ok = ok && exec(db, "BEGIN");
    int id = 1;
    for (const ZemvoMessage *m : batch) {
        if (!ok)
            break;
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        int i = 1;
        sqlite3_bind_int(s, i++, id++);
        bindText(s, i++, m->msgID.toUtf8());
        bindText(s, i++, m->vGroupID.toUtf8());
        sqlite3_bind_int(s, i++, MsgState_Ready);
        sqlite3_bind_int(s, i++, RowClass_Inbox);
        sqlite3_bind_int64(s, i++, m->readTimestamp);
        sqlite3_bind_int64(s, i++, m->timestamp);
        sqlite3_bind_int64(s, i++, m->usec);
        sqlite3_bind_int(s, i++, m->type);
        bindText(s, i++, m->senderAppID.toUtf8());
        bindText(s, i++, m->senderUserID.toUtf8());
        bindBlob(s, i++, m->bodyKey);
        bindText(s, i++, m->bodyText.toUtf8());
        bindBlob(s, i++, m->bodyData);
        sqlite3_bind_int64(s, i++, m->ttl);
        sqlite3_bind_int(s, i++, m->needsSync);
        sqlite3_bind_int64(s, i++, m->destructTime);
        sqlite3_bind_int(s, i++, m->isRead);
        sqlite3_bind_int64(s, i++, m->bor);
        sqlite3_bind_int(s, i++, convo->convoRowId());
        sqlite3_bind_null(s, i++); // appSender
        sqlite3_bind_null(s, i++); // userSender
        sqlite3_bind_null(s, i++); // tMsgID
        sqlite3_bind_int(s, i++, m->isMsgStarred);
        sqlite3_bind_null(s, i++); // msgFileName
        sqlite3_bind_int(s, i++, m->skipCleanup);
        sqlite3_bind_int64(s, i++, m->clientMSN);
        sqlite3_bind_int(s, i++, m->isHidden);
        sqlite3_bind_int64(s, i++, m->retryCount);
        ok = sqlite3_step(s) == SQLITE_DONE;
    }
    sqlite3_finalize(s);
    ok = ok && exec(db, "COMMIT") && exec(db, "UPDATE Zemvo_Account SET lastMsgId = 10000");
    const double elapsed = threadSeconds() - start;
    sqlite3_close(db);
    qDeleteAll(batch);
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(QString::fromUtf8(path) + QString::fromLatin1(suffix));
    return ok ? elapsed : -1;
}


} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    QTemporaryDir dir;
    setupDataDirectories(dir.path());
    BenchConvo convo;
    ZemvoAccount *account = nullptr;
    // The rows' signed-in account is the bench's.
    struct BenchEnvironment : ZemvoMessageEnvironment {
        ZemvoAccount **row = nullptr;
        ZemvoAccount *account() const override { return *row; }
    } environment;
    environment.row = &account;
    ZemvoMessageEnvironment::install(&environment);

    std::vector<double> ours, bare, ratios;
    oursOnce(&convo, &account); // warm-up of both paths
    bareOnce(&convo);
    for (int round = 0; round < rounds; ++round) {
        const double o = oursOnce(&convo, &account);
        const double b = bareOnce(&convo);
        if (o < 0 || b < 0) {
            std::fprintf(stderr, "bulk insert benchmark: a run failed\n");
            return 1;
        }
        ours.push_back(o);
        bare.push_back(b);
        ratios.push_back(b / o); // rate ratio of one adjacent pair: drift of the machine cancels
    }
    std::printf("bulkInsertMessages of %d received messages: %.0f rows/s; bare SQLCipher loop: %.0f rows/s; "
                "ratio %.2f (thread CPU time, median of paired runs; aim >= 0.9)\n",
                rowCount, rowCount / bench::median(ours), rowCount / bench::median(bare), bench::median(ratios));
    return 0;
}
