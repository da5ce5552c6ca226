// Expiry maintenance and diagnostics of the key pair table.
#include "ZemvoKeyPair.h"

#include "ZemvoAccount.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoSession.h"
#include "ZemvoSessionLog.h"

#include <QDateTime>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QtDebug>

#include <algorithm>

namespace ZemvoCore {

namespace {

QSqlQuery prepared(const QString &sql)
{
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(sql);
    return query;
}

qint64 highE()
{
    ZemvoSession::Ptr session = ZemvoSession::activeSession();
    return session && session->account() ? qint32(session->account()->highE) : 0;
}

void markSkippedKeys(qint64 now, int unusedExpiration)
{
    const QString condition = QStringLiteral("WHERE dnd=0 AND (identifier < ?) AND (expireTime == 0)");
    const QString high = QString::number(highE());
    QSqlQuery select = prepared(QStringLiteral("SELECT identifier FROM Zemvo_KeyPair ") + condition);
    select.addBindValue(high);
    if (!select.exec()) {
        qCDebug(lcSession) << "MARK KEY EXPIRE TIMES: Failed unused/skipped keys count, Error=" << select.lastError().text();
        return;
    }
    if (!select.next()) {
        qCDebug(lcSession) << "MARK KEY EXPIRE TIMES: No unused/skipped keys found.";
        return;
    }
    qCDebug(lcSession) << "MARK KEY EXPIRE TIMES: Unused/Skipped KeyId = " << select.value(0).toInt()
             << ", marked for expiration.";
    QSqlQuery update = prepared(QStringLiteral("UPDATE Zemvo_KeyPair SET expireTime = ? ") + condition);
    update.addBindValue(now + unusedExpiration);
    update.addBindValue(high);
    if (update.exec())
        qCDebug(lcSession) << "MARK KEY EXPIRE TIMES: Total " << update.numRowsAffected()
                 << " Unused/Skipped keys marked for expiration.";
    else
        qCDebug(lcSession) << "MARK KEY EXPIRE TIMES: Failed unused/skipped keys expire, Error=" << update.lastError().text();
}

void deleteExpiredKeys(qint64 now)
{
    const QString condition = QStringLiteral("WHERE dnd=0 AND (expireTime < ?) AND (expireTime != 0)");
    QSqlQuery count = prepared(QStringLiteral("SELECT COUNT(identifier) FROM Zemvo_KeyPair ") + condition);
    count.addBindValue(now);
    int expired = 0;
    if (count.exec() && count.next())
        expired = count.value(0).toInt();
    else
        qCDebug(lcSession) << "MARK KEY EXPIRE TIMES: Failed expired keys count, Error=" << count.lastError().text();
    if (expired == 0) {
        qCDebug(lcSession) << "MARK KEY EXPIRE TIMES: No expired keys found.";
        return;
    }
    QSqlQuery remove = prepared(QStringLiteral("DELETE FROM Zemvo_KeyPair ") + condition);
    remove.addBindValue(now);
    if (remove.exec())
        qCDebug(lcSession) << "MARK KEY EXPIRE TIMES: Deleted " << expired << " Expired keys whose expire time was <" << now;
    else
        qCDebug(lcSession) << "MARK KEY EXPIRE TIMES: Failed expired keys delete, Error=" << remove.lastError().text();
}

} // namespace

void ZemvoKeyPair::markKeyExpireTimes()
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    const qint64 now = applicationTime();
    markSkippedKeys(now, unusedExpiration());
    deleteExpiredKeys(now);
}

QString ZemvoKeyPair::keyPairTableText()
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query = prepared(QStringLiteral("SELECT * FROM Zemvo_KeyPair ORDER BY identifier"));
    QString text;
    if (!query.exec())
        return text;
    while (query.next()) {
        const int expire = query.value(QStringLiteral("expireTime")).toInt();
        text += QString::number(query.value(QStringLiteral("identifier")).toInt());
        text += query.value(QStringLiteral("dnd")).toInt() == 1 ? QStringLiteral("\t(fallback)\t\t") : QStringLiteral("\t\t\t");
        text += expire == 0 ? QStringLiteral("Not Used")
                            : QDateTime::fromSecsSinceEpoch(expire).toLocalTime().toString(Qt::TextDate);
        text += QLatin1Char('\n');
        qCDebug(lcSession).noquote() << "KEY PAIR: " << text;
    }
    return text;
}

void ZemvoKeyPair::dumpKeyPairs()
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    qCDebug(lcSession) << keyPairCount() << "entries in key database";
    qCDebug(lcSession) << "KEYPAIRS:";
    qCDebug(lcSession) << "dnd" << "expireTime" << "identifier" << "timestamp" << "threshold";
    QSqlQuery query = prepared(QStringLiteral("SELECT * from Zemvo_KeyPair where dnd=1 order by timestamp"));
    QList<int> identifiers;
    if (query.exec()) {
        while (query.next()) {
            qCDebug(lcSession) << query.value(QStringLiteral("dnd")).toInt() << query.value(QStringLiteral("expireTime")).toInt()
                     << query.value(QStringLiteral("identifier")).toInt()
                     << query.value(QStringLiteral("timestamp")).toInt()
                     << query.value(QStringLiteral("threshold")).toInt();
            identifiers << query.value(QStringLiteral("identifier")).toInt();
        }
    }
    std::sort(identifiers.begin(), identifiers.end());
    for (int i = 1; i < identifiers.size(); ++i) {
        if (identifiers[i] == identifiers[i - 1])
            qCDebug(lcSession) << "Duplicate ID's found";
    }
}

int ZemvoKeyPair::compareFallbackKeyId(qint64 serverFallbackId)
{
    if (serverFallbackId == 0)
        return 0;
    QList<qint64> identifiers;
    {
        QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
        QSqlQuery query = prepared(QStringLiteral(
            "SELECT identifier FROM Zemvo_KeyPair WHERE (dnd=1) AND (expireTime == 0) ORDER BY timestamp"));
        if (query.exec()) {
            while (query.next())
                identifiers << query.value(0).toLongLong();
        }
    }
    qCDebug(lcSession) << "SERVER FALLBACK KEY ID: " << serverFallbackId;
    // Without an unexpired fallback pair there is nothing to compare with:
    // the server names a key this client no longer holds.
    if (identifiers.isEmpty()) {
        qCDebug(lcSession) << "CLIENT FALLBACK KEY ID: none";
        return -1;
    }
    const qint64 client = identifiers.contains(serverFallbackId) ? serverFallbackId : identifiers.last();
    qCDebug(lcSession) << "CLIENT FALLBACK KEY ID: " << client;
    if (client == serverFallbackId)
        return 0;
    keyPairTableText();
    return serverFallbackId < client ? -1 : 1;
}

} // namespace ZemvoCore
