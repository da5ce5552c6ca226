#include "BacklogSenders.h"

#include "NetworkTestServer.h"
#include "RegisteredClients.h"

#include "ZemvoConvo.h"
#include "ZemvoConvoStrings.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoMessageBodies.h"
#include "ZemvoServerSessionCodec.h"
#include "ZemvoSession.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoValueBridge.h"

#include <zemvocore/ZemvoCore.h>
#include <zemvocrypto/crypto_array.h>
#include <zemvocrypto/identity.h>

#include <QDateTime>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using ZemvoCore::ZemvoConvo;
using ZemvoCore::ZemvoUser;

namespace bench {

namespace {

// The recipient's node with the i-th key, as a sender's validation builds it.
node *recipientNode(const Recipient &to, int i)
{
    const QJsonObject key = to.keys.at(i).toObject();
    CFStringRef uname = cfStringFromQString(to.serverIdHash), app = cfStringFromQString(to.appId);
    CFDataRef values[] = {cfDataFromByteArray(to.rootKey), cfDataFromByteArray(to.nodeKey),
                          cfDataFromByteArray(to.nodeSignature), cfDataFromByteArray(to.devId),
                          cfDataFromByteArray(QByteArray::fromBase64(key.value("ecc").toString().toLatin1())),
                          cfDataFromByteArray(QByteArray::fromBase64(key.value("eccsig").toString().toLatin1()))};
    int32_t status = 0;
    node *made = zemvoRecipientNodeCreate(uname, values[0], app, values[1], values[2], values[3],
                                          key.value("eccid").toString().toLongLong(), values[4], values[5], &status);
    CFRelease(uname);
    CFRelease(app);
    for (CFDataRef value : values)
        CFRelease(value);
    return made;
}

// The packet of one body for one node, through the signed-in session's
// encoder as the compose context uses it; empty on failure.
QByteArray encodePacket(ZemvoSessionRef session, const QString &vGroupID, const QByteArray &body, node *recipient)
{
    int32_t status = 0;
    CFStringRef type = cfStringFromQString(QStringLiteral("1000")), group = cfStringFromQString(vGroupID);
    CFStringRef id = activeSessionBeginEncode(session, type, group, &status);
    CFRelease(type);
    CFRelease(group);
    if (!id)
        return {};
    CFDataRef data = cfDataFromByteArray(body);
    activeSessionEncodeSetData(session, data, id);
    CFRelease(data);
    crypto_array *nodes = node_array_create(1);
    crypto_array_set_item(nodes, 0, recipient, false);
    const QByteArray packet = byteArrayFromCFData(activeSessionEncodePacket(session, nodes, id, &status), true);
    crypto_array_destroy(&nodes, false);
    activeSessionEndEncode(session, id);
    CFRelease(id);
    return status == 1 ? packet : QByteArray();
}

QString installationOf(int device)
{
    const QString &user = BacklogSenders::users().at(device / BacklogSenders::devicesPerSender);
    return user.section('.', 0, 0) + QString::number(device % BacklogSenders::devicesPerSender);
}

} // namespace

const QStringList &BacklogSenders::users()
{
    static const QStringList senders = {QStringLiteral("ana.bench@example.org"),
                                        QStringLiteral("cai.bench@example.org"),
                                        QStringLiteral("dov.bench@example.org")};
    return senders;
}

bool BacklogSenders::registerAll(nettest::RegisteredClients &clients)
{
    for (int d = 0; d < int(users().size()) * devicesPerSender; ++d)
        if (!clients.registerUser(users().at(d / devicesPerSender), installationOf(d), d % devicesPerSender == 0))
            return false;
    return true;
}

QString BacklogSenders::serverIdHashOf(nettest::RegisteredClients &clients, const QString &userId)
{
    if (!clients.signIn(users().first(), installationOf(0)))
        return {};
    int status = 0;
    ZemvoUser *user = ZemvoCore::createUserWithUsername(userId, status);
    const QString hash = user ? user->getServerIDHash() : QString();
    clients.signOut();
    return hash;
}

bool BacklogSenders::describe(nettest::NetworkTestServer &server, Recipient &to)
{
    const QJsonArray info = server.userInfo({QJsonObject{{"uname", to.serverIdHash}, {"type", 0}, {"skey", 1}}});
    const QJsonObject entry = info.isEmpty() ? QJsonObject() : info.first().toObject();
    to.rootKey = QByteArray::fromBase64(entry.value("skey").toString().toLatin1());
    for (const QJsonValue &value : entry.value("devices").toArray()) {
        const QJsonObject device = value.toObject();
        if (device.value("appid").toString() != to.appId)
            continue;
        to.nodeKey = QByteArray::fromBase64(device.value("pubkey2").toString().toLatin1());
        to.nodeSignature = QByteArray::fromBase64(device.value("usig").toString().toLatin1());
        to.devId = QByteArray::fromHex(device.value("devid2").toString().toLatin1());
    }
    return !to.rootKey.isEmpty() && !to.nodeKey.isEmpty();
}

bool BacklogSenders::encodeAll(nettest::RegisteredClients &clients, const Recipient &to, int count,
                               QVector<Waiting> &waiting)
{
    const int devices = int(users().size()) * devicesPerSender;
    waiting.resize(count);
    for (int d = 0; d < devices; ++d) {
        if (!clients.signIn(users().at(d / devicesPerSender), installationOf(d)))
            return false;
        const QJsonObject identity = ZemvoServerSessionCodec::activeSessionIdentityJson(false);
        int status = 0;
        ZemvoUser *recipient = ZemvoCore::createUserWithUsername(to.userId, status);
        const QString vGroupID = ZemvoCore::ZemvoConvoStrings::coreGenerateVGroupID({recipient}, false, status);
        auto *convo = new ZemvoConvo(vGroupID, QStringLiteral("Receiver"), {recipient}, 0, ZemvoConvo::OneToOne, true,
                                     0, false);
        std::vector<int> mine;
        QVector<QByteArray> bodies(count);
        for (int i = d; i < count; i += devices) {
            mine.push_back(i);
            bodies[i] = ZemvoCore::buildTextMessageBody(QStringLiteral("waiting at sign-in, %1").arg(i), convo, {});
        }
        const ZemvoSessionRef session = ZemvoCore::ZemvoSession::activeSession()->handle();
        const QString fromUser = identity.value("uname").toString(), fromApp = identity.value("appid").toString();
        Waiting *out = waiting.data();
        const QByteArray *bodyOf = bodies.constData();
        std::atomic<size_t> next{0};
        std::atomic<bool> ok{true};
        std::vector<std::thread> encoders;
        const unsigned threads = std::max(1u, std::min(6u, std::thread::hardware_concurrency()));
        for (unsigned t = 0; t < threads; ++t)
            encoders.emplace_back([&]() {
                for (size_t k; (k = next++) < mine.size();) {
                    const int i = mine[k];
                    node *made = recipientNode(to, i);
                    const QByteArray packet = made ? encodePacket(session, vGroupID, bodyOf[i], made) : QByteArray();
                    node_destroy(&made);
                    if (packet.isEmpty())
                        ok = false;
                    out[i] = {fromUser, fromApp, vGroupID, packet};
                }
            });
        for (std::thread &e : encoders)
            e.join();
        ZemvoDBObject::deferredDelete(convo);
        clients.signOut();
        if (!ok)
            return false;
    }
    return true;
}

QList<QJsonObject> BacklogSenders::storeCommands(const QString &toApp, const QVector<Waiting> &waiting)
{
    const qint64 seconds = QDateTime::currentSecsSinceEpoch();
    QList<QJsonObject> commands;
    for (int i = 0; i < waiting.size(); ++i)
        commands.append(QJsonObject{{"op", "store"}, {"app", toApp}, {"fromUser", waiting[i].fromUser},
                                    {"fromApp", waiting[i].fromApp}, {"vgroupId", waiting[i].vGroupID},
                                    {"messageType", 1000}, {"body", QString::fromLatin1(waiting[i].packet.toBase64())},
                                    {"timestamp", seconds + i / 1000000}, {"microSecs", i % 1000000}});
    return commands;
}

} // namespace bench
