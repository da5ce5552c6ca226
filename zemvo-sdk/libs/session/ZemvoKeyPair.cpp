#include "ZemvoKeyPair.h"

#include "ZemvoAccount.h"
#include "ZemvoAppClock.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"
#include "ZemvoRowWriter.h"
#include "ZemvoSession.h"
#include "ZemvoSessionLog.h"

#include <QDateTime>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlRelationalTableModel>
#include <QStringList>
#include <QtDebug>

#include <algorithm>
#include <atomic>

namespace ZemvoCore {

namespace {

namespace Col = ZemvoDBNames::KeyPair;

std::atomic<bool> g_fallbackKeyNeeded{false};
std::atomic<int> g_fallbackExpiration{3600};
std::atomic<int> g_unusedExpiration{604800};
std::atomic<int> g_normalExpiration{3600};

QMutex g_clockMutex;
ZemvoKeyPair::Clock g_systemClock;      // guarded by g_clockMutex
ZemvoKeyPair::Clock g_applicationClock; // guarded by g_clockMutex

qint64 systemNow()
{
    QMutexLocker lock(&g_clockMutex);
    return g_systemClock ? g_systemClock() : QDateTime::currentSecsSinceEpoch();
}

qint64 applicationNow()
{
    {
        QMutexLocker lock(&g_clockMutex);
        if (g_applicationClock)
            return g_applicationClock();
    }
    ZemvoSession::Ptr session = ZemvoSession::activeSession();
    return session && session->appClock() ? qint64(session->appClock()->currentTime()) : -1;
}

QSqlQuery prepared(const QString &sql)
{
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(sql);
    return query;
}

// The columns pairFromRow reads, in its order.
QString pairColumns()
{
    return QStringList{Col::dnd, Col::expireTime, Col::identifier, Col::privateKey, Col::publicKey, Col::timestamp,
                       Col::threshold}
        .join(QStringLiteral(", "));
}

// The pair of the query's current row, selected with pairColumns().
ZemvoKeyPair *pairFromRow(const QSqlQuery &q)
{
    auto *pair = new ZemvoKeyPair(q.value(0).toInt() == 1, q.value(1).toInt(), q.value(2).toInt(),
                                  q.value(3).toByteArray(), q.value(4).toByteArray(), q.value(5).toInt());
    pair->threshold = q.value(6).toInt();
    pair->setId(pair->identifier);
    pair->setModified(false);
    return pair;
}

} // namespace

ZemvoKeyPair::ZemvoKeyPair(bool dnd_, int expireTime_, int identifier_, const QByteArray &privateKey_,
                           const QByteArray &publicKey_, int timestamp_)
    : identifier(identifier_), dnd(dnd_), expireTime(expireTime_), timestamp(timestamp_), privateKey(privateKey_),
      publicKey(publicKey_)
{
    setModified(true);
}

ZemvoKeyPair::ZemvoKeyPair(int identifier_)
{
    loadRow(identifier_);
}

ZemvoKeyPair::~ZemvoKeyPair() = default;

void ZemvoKeyPair::loadRow(int identifier_)
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query = prepared(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(ZemvoDBNames::Zemvo_KeyPair, Col::identifier));
    query.addBindValue(identifier_);
    if (!query.exec()) {
        qCDebug(lcSession) << "ZemvoKeyPair: select failed:" << query.lastError().text();
        return;
    }
    if (!query.next())
        return;
    const QSqlRecord r = query.record();
    if (query.next())
        return; // more than one row: keep the defaults
    dnd = r.value(Col::dnd).toInt() == 1;
    expireTime = r.value(Col::expireTime).toInt();
    privateKey = r.value(Col::privateKey).toByteArray();
    publicKey = r.value(Col::publicKey).toByteArray();
    timestamp = r.value(Col::timestamp).toInt();
    threshold = r.value(Col::threshold).toInt();
    identifier = identifier_;
    setId(identifier_);
}

bool ZemvoKeyPair::Save()
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    if (!ZemvoDBObject::Save())
        return false;
    const bool isNew = id() == -1;
    const QSqlRecord fields = keyPairFieldList();
    QStringList columns;
    for (int i = 0; i < fields.count(); ++i)
        columns << fields.fieldName(i) + (isNew ? QString() : QStringLiteral(" = ?"));
    const QString sql = isNew
        ? QStringLiteral("INSERT INTO %1 (%2) VALUES (?%3)")
              .arg(ZemvoDBNames::Zemvo_KeyPair, columns.join(QStringLiteral(", ")),
                   QStringLiteral(", ?").repeated(fields.count() - 1))
        : QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
              .arg(ZemvoDBNames::Zemvo_KeyPair, columns.join(QStringLiteral(", ")), Col::identifier);
    QSqlQuery query = prepared(sql);
    for (const QVariant &v : {QVariant(dnd ? 1 : 0), QVariant(expireTime), QVariant(identifier), QVariant(privateKey),
                              QVariant(publicKey), QVariant(timestamp), QVariant(threshold)})
        query.addBindValue(v);
    if (!isNew)
        query.addBindValue(id());
    if (!query.exec()) {
        if (query.lastError().isValid())
            qCDebug(lcSession) << "ZemvoKeyPair::Save:" << query.lastError().text();
        return false; // stays marked modified, and new
    }
    if (isNew)
        setId(identifier);
    setModified(false);
    return isNew;
}

QSqlRecord keyPairFieldList()
{
    // The bind order of Save follows this order.
    static const QList<QPair<QString, QVariant::Type>> fields{
        {Col::dnd, QVariant::Int},           {Col::expireTime, QVariant::Int},    {Col::identifier, QVariant::Int},
        {Col::privateKey, QVariant::ByteArray}, {Col::publicKey, QVariant::ByteArray}, {Col::timestamp, QVariant::Int},
        {Col::threshold, QVariant::Int}};
    QSqlRecord record;
    for (const auto &field : fields)
        record.append(QSqlField(field.first, field.second));
    return record;
}

QSqlRelationalTableModel *keyPairTableModel()
{
    auto *model = new QSqlRelationalTableModel(nullptr, ZemvoDBAdapter::getDatabase());
    model->setTable(ZemvoDBNames::Zemvo_KeyPair);
    model->setEditStrategy(QSqlTableModel::OnManualSubmit);
    return model;
}

namespace {

// The expiry of one pair, through the statement the connection keeps.
const QString &expireTimeUpdate()
{
    static const QString sql =
        ZemvoRowWriter::updateStatement(ZemvoDBNames::Zemvo_KeyPair, {Col::expireTime}, Col::identifier);
    return sql;
}

bool writeExpireTimeWith(ZemvoRowWriter &update, int identifier, qint64 expire)
{
    update.bind(Col::expireTime, expire);
    update.bind(Col::identifier, identifier);
    return update.write();
}

} // namespace

bool ZemvoKeyPair::writeExpireTime(int identifier_, qint64 expire)
{
    ZemvoRowWriter update(expireTimeUpdate(), "KEYPAIR EXPIRY");
    return writeExpireTimeWith(update, identifier_, expire);
}

void ZemvoKeyPair::consume()
{
    const qint32 expiry = qint32(systemNow() + g_normalExpiration.load());
    consumeWith({this}, expiry);
    if (!dnd && expireTime == 0)
        expireTime = expiry;
}

bool ZemvoKeyPair::consumeAll(const QList<ZemvoKeyPair *> &pairs)
{
    return consumeWith(pairs, qint32(systemNow() + g_normalExpiration.load()));
}

bool ZemvoKeyPair::consumeWith(const QList<ZemvoKeyPair *> &pairs, qint32 expiry)
{
    // The account's highest id and the expiries are one commit (or join the
    // caller's transaction): a message decoded on its own consumes one pair.
    ZemvoRowWriter update(expireTimeUpdate(), "CONSUME KEYPAIR");
    const bool together = update.begin();
    bool written = true;
    ZemvoSession::Ptr session = ZemvoSession::activeSession();
    if (ZemvoAccount *account = session ? session->account() : nullptr) {
        qint32 highest = 0;
        for (const ZemvoKeyPair *pair : pairs)
            highest = std::max(highest, pair->identifier);
        written = account->raiseHighE(highest);
    }
    for (const ZemvoKeyPair *pair : pairs) {
        if (pair->dnd) {
            if (pair->expireTime == 0)
                g_fallbackKeyNeeded.store(true);
            continue;
        }
        if (pair->expireTime != 0)
            continue;
        written = writeExpireTimeWith(update, pair->identifier, expiry) && written;
        qCDebug(lcSession) << "CONSUMED KEYPAIR: " << pair->identifier;
    }
    return together ? update.commit() && written : written;
}

QList<ZemvoKeyPair *> ZemvoKeyPair::getKeyPairsWithID(int identifier_)
{
    // Every received message looks its pair up: the statement is kept.
    static const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %4 ASC")
                                   .arg(pairColumns(), ZemvoDBNames::Zemvo_KeyPair, Col::identifier, Col::timestamp);
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QList<ZemvoKeyPair *> pairs;
    QSqlQuery query = ZemvoDBAdapter::preparedStatement(sql);
    query.bindValue(0, identifier_);
    if (!query.exec())
        qCDebug(lcSession) << "ZemvoKeyPair::getKeyPairsWithID: " << query.lastError().text();
    while (query.next())
        pairs << pairFromRow(query);
    query.finish(); // a kept statement must not hold the read open
    if (pairs.isEmpty())
        g_fallbackKeyNeeded.store(true);
    return pairs;
}

QList<ZemvoKeyPair *> ZemvoKeyPair::allKeyPairs()
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QList<ZemvoKeyPair *> pairs;
    QSqlQuery query = prepared(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3 ASC")
                                   .arg(pairColumns(), ZemvoDBNames::Zemvo_KeyPair, Col::timestamp));
    if (!query.exec())
        qCDebug(lcSession) << "ZemvoKeyPair::allKeyPairs: " << query.lastError().text();
    while (query.next())
        pairs << pairFromRow(query);
    return pairs;
}

ZemvoKeyPair *ZemvoKeyPair::getFallbackKeyPair()
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query = prepared(QStringLiteral("SELECT identifier FROM Zemvo_KeyPair WHERE dnd=1 ORDER BY timestamp DESC LIMIT 1"));
    if (!query.exec() || !query.next())
        return nullptr;
    QList<ZemvoKeyPair *> pairs = getKeyPairsWithID(query.value(0).toInt());
    if (pairs.isEmpty())
        return nullptr;
    ZemvoKeyPair *newest = pairs.takeLast();
    for (ZemvoKeyPair *older : pairs) {
        removeKeyPairRow(older->identifier, older->timestamp);
        delete older;
    }
    return newest;
}

void ZemvoKeyPair::removeKeyPairRow(int identifier_, int timestamp_)
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    // One row: two pairs with the same identifier and time are one too many
    // only once.
    QSqlQuery query = prepared(QStringLiteral(
        "DELETE FROM Zemvo_KeyPair WHERE rowid = (SELECT rowid FROM Zemvo_KeyPair WHERE identifier = ? AND timestamp = ? LIMIT 1)"));
    query.addBindValue(identifier_);
    query.addBindValue(timestamp_);
    if (!query.exec())
        qCDebug(lcSession) << "ZemvoKeyPair::removeKeyPairRow:" << query.lastError().text();
}

int ZemvoKeyPair::maxKeyPairIdentifier()
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query = prepared(QStringLiteral("SELECT identifier FROM Zemvo_KeyPair ORDER by identifier DESC LIMIT 1"));
    return query.exec() && query.next() ? query.value(0).toInt() : 0;
}

int ZemvoKeyPair::keyPairCount()
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query = prepared(QStringLiteral("SELECT COUNT(*) FROM Zemvo_KeyPair"));
    return query.exec() && query.next() ? query.value(0).toInt() : 0;
}

void ZemvoKeyPair::expireFallbackKey(ZemvoKeyPair *pair)
{
    if (!pair)
        return;
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    pair->expireTime = qint32(systemNow() + g_fallbackExpiration.load());
    writeExpireTime(pair->identifier, pair->expireTime);
    qCDebug(lcSession) << "EXPIRING FALLBACK KEY-ID: " << pair->identifier;
}

void ZemvoKeyPair::configureKeyExpirations(int fallback, int unusedSkipped, int normal)
{
    g_fallbackExpiration.store(fallback);
    g_unusedExpiration.store(unusedSkipped);
    g_normalExpiration.store(normal);
    qCDebug(lcSession).nospace().noquote() << "CONFIG KEY EXPIRATIONS:" << "\n\tfallback       = " << fallback << "s"
                                 << "\n\tunused/skipped = " << unusedSkipped << "s"
                                 << "\n\tnormal         = " << normal << "s";
}

bool ZemvoKeyPair::fallbackKeyNeeded()
{
    return g_fallbackKeyNeeded.load();
}

void ZemvoKeyPair::setFallbackKeyNeeded(bool needed)
{
    g_fallbackKeyNeeded.store(needed);
}

void ZemvoKeyPair::setClocks(Clock system, Clock application)
{
    QMutexLocker lock(&g_clockMutex);
    g_systemClock = std::move(system);
    g_applicationClock = std::move(application);
}

qint64 ZemvoKeyPair::applicationTime()
{
    return applicationNow();
}

int ZemvoKeyPair::unusedExpiration()
{
    return g_unusedExpiration.load();
}

} // namespace ZemvoCore
