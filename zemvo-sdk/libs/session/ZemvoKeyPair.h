#pragma once

#include "ZemvoDBObject.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class QSqlRecord;
class QSqlRelationalTableModel;

namespace ZemvoCore {

// One ephemeral key pair ("Zemvo_KeyPair", identified by its identifier).
// Normal pairs are single-use: consuming one gives it an expiry time, and
// the maintenance deletes it once that time has passed. A fallback pair
// (dnd) serves when no normal key is left; using it asks for a new one.
// Every table operation holds the database mutex on the calling thread's
// own connection.
class ZemvoKeyPair : public ZemvoDBObject
{
public:
    using Clock = std::function<qint64()>;

    ZemvoKeyPair(bool dnd, int expireTime, int identifier, const QByteArray &privateKey,
                 const QByteArray &publicKey, int timestamp);
    explicit ZemvoKeyPair(int identifier);
    ~ZemvoKeyPair() override;

    bool Save() override;
    void onRowLoaded() override {}

    void consume();
    // Consumes several pairs with one write of the account's highest
    // consumed id, in the caller's transaction when there is one. The pairs
    // themselves are left as they are (the caller drops them); true when
    // every write succeeded.
    static bool consumeAll(const QList<ZemvoKeyPair *> &pairs);

    qint32 identifier = 0;
    bool dnd = false;
    qint32 threshold = 0;
    qint32 expireTime = 0;
    qint32 timestamp = 0;
    QByteArray privateKey;
    QByteArray publicKey;

    // Oldest first; owned by the caller. None sets fallbackKeyNeeded.
    static QList<ZemvoKeyPair *> getKeyPairsWithID(int identifier);
    // Every stored pair, oldest first, in one query; owned by the caller.
    static QList<ZemvoKeyPair *> allKeyPairs();
    static ZemvoKeyPair *getFallbackKeyPair();
    static void removeKeyPairRow(int identifier, int timestamp);
    static int maxKeyPairIdentifier();
    static int keyPairCount();
    static void expireFallbackKey(ZemvoKeyPair *pair);
    static void markKeyExpireTimes();
    static void configureKeyExpirations(int fallback, int unusedSkipped, int normal);
    static QString keyPairTableText();
    static void dumpKeyPairs();
    static int compareFallbackKeyId(qint64 serverFallbackId);

    static bool fallbackKeyNeeded();
    static void setFallbackKeyNeeded(bool needed);

    // The system clock (consumption, fallback expiry) and the application
    // clock (maintenance; -1 when the session has none), in Unix seconds.
    static void setClocks(Clock system, Clock application);
    static qint64 applicationTime();

private:
    void loadRow(int identifier);
    static bool writeExpireTime(int identifier, qint64 expireTime);
    static bool consumeWith(const QList<ZemvoKeyPair *> &pairs, qint32 expiry);
    static int unusedExpiration();
};

// The columns a new row is inserted with, in their order.
QSqlRecord keyPairFieldList();
// A table model of "Zemvo_KeyPair" on this thread's connection, submitted
// by hand; the caller deletes it.
QSqlRelationalTableModel *keyPairTableModel();

} // namespace ZemvoCore
