#pragma once

// The receiving side of the decode tests and benchmarks, over a signed-in
// session and its store: values sealed for that store, a sender's user and
// device rows as validation leaves them, and ephemeral key pairs stored and
// published the way an upload publishes them.

#include <zemvocore/ZemvoCore.h>

#include <QByteArray>
#include <QString>

struct buffer;
struct ec_key;
struct node;

namespace ZemvoCore {
class ZemvoUser;
}

namespace SessionTest {

struct Sender;

QByteArray bytesOf(const buffer *b);
// A value sealed for one table, column and row of the receiver's store.
QByteArray sealWith(ZemvoSessionRef session, const char *table, const char *column, const QString &row,
                    const QByteArray &plain);
// A value of the account row, opened.
QByteArray openAccountValue(ZemvoSessionRef session, const char *column, const QByteArray &sealed);

// The sender's user row, saved, with its device row; null when the core
// made no user record.
ZemvoCore::ZemvoUser *storeSender(ZemvoSessionRef self, const Sender &sender);
// The sender's device as a device of `user`.
void storeSenderDevice(ZemvoSessionRef self, ZemvoCore::ZemvoUser *user, const Sender &sender);

// The receiver's node key, from the account row's sealed value; the caller
// destroys it.
ec_key *importNodeKey(ZemvoSessionRef self, const QByteArray &sealedNodeKey);
// Stores a fresh ephemeral key pair under `keyId`, signed by the node key,
// and returns the node of the receiver's device that senders encrypt to
// with it (naming `namedKeyId` instead when given); `saved` tells whether
// the pair was stored.
node *publishKeyPair(ZemvoSessionRef self, ec_key *nodeKey, const ZemvoDeviceKeys &keys, int keyId,
                     qint64 namedKeyId = 0, bool *saved = nullptr);

} // namespace SessionTest
