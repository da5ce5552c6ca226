#pragma once

// The senders of a sign-in backlog: three users with two devices each,
// registered with the test server in this process, encrypting messages to
// one device of the receiver as their compose path does, and handing them
// to the server as waiting messages.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

namespace nettest {
class NetworkTestServer;
class RegisteredClients;
} // namespace nettest

namespace bench {

// The receiving device as senders see it: what the server's validation
// gives for it.
struct Recipient {
    QString userId;
    QString serverIdHash;
    QString appId;
    QByteArray rootKey, nodeKey, nodeSignature, devId;
    QJsonArray keys; // one per message: {"eccid", "ecc", "eccsig"}
};

// One waiting message: who sent it and its packet.
struct Waiting {
    QString fromUser, fromApp, vGroupID;
    QByteArray packet;
};

struct BacklogSenders {
    static const QStringList &users();
    static constexpr int devicesPerSender = 2;

    // Registers every sender device; false when one failed.
    static bool registerAll(nettest::RegisteredClients &clients);
    // The user's id on the server, as a sender's client derives it.
    static QString serverIdHashOf(nettest::RegisteredClients &clients, const QString &userId);
    // The device's keys and chain from the server's directory; `keys` must
    // already hold the keys the messages use.
    static bool describe(nettest::NetworkTestServer &server, Recipient &to);
    // `count` messages to the recipient (message i from device i mod 6, so
    // senders and devices interleave), the i-th encrypted to to.keys[i],
    // one encoder per core.
    static bool encodeAll(nettest::RegisteredClients &clients, const Recipient &to, int count,
                          QVector<Waiting> &waiting);
    // The server's store commands: fresh ids and numbers each time, in
    // delivery order by time.
    static QList<QJsonObject> storeCommands(const QString &toApp, const QVector<Waiting> &waiting);
};

} // namespace bench
