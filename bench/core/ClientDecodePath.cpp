#include "ClientDecodePath.h"

#include "SessionTestAccount.h"

#include "ZemvoAccount.h"
#include "ZemvoApp.h"
#include "ZemvoAppContext.h"
#include "ZemvoBodyContent.h"
#include "ZemvoConvoStrings.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoInbox.h"
#include "ZemvoKeyPair.h"
#include "ZemvoMessageDecoder.h"
#include "ZemvoMessageTypes.h"
#include "ZemvoSession.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoValueBridge.h"

#include <zemvocrypto/zemvocrypto.h>

using namespace ZemvoCore;

namespace {

constexpr int kFirstKeyId = 1000;

QByteArray bytesOf(const buffer *b)
{
    return b ? QByteArray(reinterpret_cast<const char *>(b->bytes), int(b->length)) : QByteArray();
}

// A value sealed for one table, column and row of the receiver's store.
QByteArray sealWith(ZemvoSessionRef session, const char *table, const char *column, const QString &row,
                    const QByteArray &plain)
{
    const QByteArray rowText = row.toUtf8();
    const ZemvoSealPlace place{table, column, rowText.constData()};
    int32_t status = 0;
    CFDataRef in = cfDataFromByteArray(plain);
    QByteArray out = byteArrayFromCFData(activeSessionEncryptBytes(session, &place, in, &status), true);
    CFRelease(in);
    return out;
}

QByteArray openAccountValue(ZemvoSessionRef session, const char *column, const QByteArray &sealed)
{
    const ZemvoSealPlace place{"Zemvo_Account", column, ZEMVO_SEAL_ACCOUNT_ROW};
    int32_t status = 0;
    CFDataRef in = cfDataFromByteArray(sealed);
    QByteArray out = byteArrayFromCFData(activeSessionDecryptBytes(session, &place, in, &status), true);
    CFRelease(in);
    return out;
}

QByteArray textBody(const QString &senderName, int n)
{
    MessageBody body;
    body.set_senderusername(senderName.toStdString());
    body.mutable_text()->set_text("waiting message " + std::to_string(n));
    return QByteArray::fromStdString(body.SerializeAsString());
}

} // namespace

// The sender's device: a core session of its own.
struct ClientDecodePath::Sender {
    SessionTest::Account account;
    ZemvoSessionRef session = nullptr;
    ZemvoDeviceKeys *keys = nullptr;

    Sender()
        : account(SessionTest::generateAccount(QStringLiteral("sender@example.org"), QStringLiteral("sender-laptop")))
    {
        int32_t status = 0;
        session = SessionTest::openCoreSession(account, &status);
        keys = activeSessionGetDeviceKeys(session, &status);
    }
    ~Sender()
    {
        freeZemvoDeviceKeys(&keys);
        logoutActiveSession(session);
    }

    QByteArray encode(const QString &vGroupID, const QByteArray &body, node *recipient) const
    {
        int32_t status = 0;
        CFStringRef type = cfStringFromQString(QStringLiteral("1000"));
        CFStringRef group = cfStringFromQString(vGroupID);
        CFStringRef id = activeSessionBeginEncode(session, type, group, &status);
        CFDataRef data = cfDataFromByteArray(body);
        activeSessionEncodeSetData(session, data, id);
        crypto_array *nodes = node_array_create(1);
        crypto_array_set_item(nodes, 0, recipient, false);
        QByteArray packet = byteArrayFromCFData(activeSessionEncodePacket(session, nodes, id, &status), true);
        crypto_array_destroy(&nodes, true);
        activeSessionEndEncode(session, id);
        for (CFTypeRef v : {CFTypeRef(type), CFTypeRef(group), CFTypeRef(id), CFTypeRef(data)})
            if (v)
                CFRelease(v);
        return status == 1 ? packet : QByteArray();
    }
};

ClientDecodePath::ClientDecodePath(int packets)
{
    m_ok = prepare(packets);
}

ClientDecodePath::~ClientDecodePath()
{
    m_sender.reset();
    ZemvoCore::ZemvoSession::closeSession(true);
    ZemvoDBAdapter::closeDatabase();
}

bool ClientDecodePath::prepare(int packets)
{
    SessionTest::useDataDirectory(m_dir.path() + "/data");
    const QString deviceId = ZemvoAppContext::getDeviceIdentifier();
    const SessionTest::Account receiver =
        SessionTest::generateAccount(QStringLiteral("receiver@example.org"), deviceId);
    if (!SessionTest::createStore(receiver))
        return false;
    ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::login(new ZemvoAccount(1), SessionTest::password, deviceId, 5980401);
    if (!session || session->status() != 1)
        return false;
    ZemvoSessionRef self = session->handle();
    int32_t status = 0;
    ZemvoDeviceKeys *keys = activeSessionGetDeviceKeys(self, &status);
    m_sender = std::make_unique<Sender>();

    // The sender's user and device rows, as validation leaves them.
    ZemvoContextRef ctx = activeSessionGetActiveContext(self, &status);
    CFStringRef name = cfStringFromQString(m_sender->account.userName);
    ZemvoUserStorage *record = nullptr;
    initZemvoUserStorageUserAlias(&record, name, nullptr, nullptr, nullptr, nullptr, ctx);
    CFRelease(name);
    if (record)
        record->signingKey = cfDataFromByteArray(sealWith(self, "Zemvo_User", "userSigningKey",
                                                          qStringFromCFString(record->userIDHash, false),
                                                          byteArrayFromCFData(m_sender->keys->rootPublicKey, false)));
    m_senderRow = record ? createUserFromStorage(record, false, false) : nullptr;
    ZemvoUserStorageFree(&record);
    if (!m_senderRow) {
        freeZemvoDeviceKeys(&keys);
        return false;
    }
    m_senderRow->Save();
    const QString appID = qStringFromCFString(m_sender->keys->appID, false);
    const QString appHash = qStringFromCFString(zemvoContextLocalAppHash(ctx, m_sender->keys->appID), true);
    ZemvoApp *device = getZemvoApp(
        appHash, ZemvoSessionSeal::sealString(ZemvoApp::sealSite(appHash, QStringLiteral("appIDSec")), appID),
        sealWith(self, "Zemvo_App", "pubKey", appHash, byteArrayFromCFData(m_sender->keys->nodePublicKey, false)),
        QByteArray(), QByteArray(), QByteArray(), QByteArray(), QByteArray(),
        sealWith(self, "Zemvo_App", "ecSigningKeySig", appHash,
                 byteArrayFromCFData(m_sender->keys->nodeSignature, false)),
        1, m_senderRow, ZemvoApp::Active, appID, true);
    m_senderRow->addApp(device, true);
    m_vGroupID = ZemvoConvoStrings::coreGenerateVGroupID({m_senderRow}, false, status);

    // One stored key pair per packet, signed by the receiver's node key as
    // an upload is; the packet encrypted to it.
    const crypto_engine e = crypto_engine_get_default();
    const QByteArray nodeDer = openAccountValue(self, "ePrivateKey", session->account()->ePrivateKey);
    buffer *der = buffer_create_with_bytes(nodeDer.constData(), uint64_t(nodeDer.size()));
    ec_key *nodeKey = e.ec_key_import(der, true);
    buffer_destroy_zero(&der);
    bool made = nodeKey != nullptr;
    for (int i = 0; made && i < packets; ++i) {
        const int keyId = kFirstKeyId + i;
        ec_key *key = e.ec_rand_keypair(e.default_curve);
        ecdsa_result *sig = e.ec_sign(nodeKey, key->pub_data, *digest_find(DIGEST_ID_SHA512));
        buffer *sigBytes = ecdsa_result_serialize(sig);
        const QByteArray publicKey = bytesOf(key->pub_data);
        ZemvoKeyPair pair(false, 0, keyId,
                          sealWith(self, "Zemvo_KeyPair", "privateKey", QString::number(keyId), bytesOf(key->pri_data)),
                          publicKey, 1000);
        made = pair.Save();
        CFDataRef pub = cfDataFromByteArray(publicKey), signature = cfDataFromByteArray(bytesOf(sigBytes));
        node *recipient = zemvoRecipientNodeCreate(keys->serverIDHash, keys->rootPublicKey, keys->appID,
                                                   keys->nodePublicKey, keys->nodeSignature, keys->devID, keyId, pub,
                                                   signature, &status);
        CFRelease(pub);
        CFRelease(signature);
        buffer_destroy(&sigBytes);
        ecdsa_result_destroy(&sig);
        ec_key_destroy(&key);
        const QByteArray packet =
            recipient ? m_sender->encode(m_vGroupID, textBody(m_sender->account.userName, i), recipient) : QByteArray();
        made = made && !packet.isEmpty();
        m_packets.append(packet);
    }
    ec_key_destroy(&nodeKey);
    freeZemvoDeviceKeys(&keys);
    return made;
}

bool ClientDecodePath::decodeNext()
{
    if (m_next >= m_packets.size())
        return false;
    const int n = m_next++;
    int32_t status = 0;
    ZemvoContextRef ctx = activeSessionGetActiveContext(ZemvoCore::ZemvoSession::activeSession()->handle(), &status);
    const QString appHash = qStringFromCFString(zemvoContextLocalAppHash(ctx, m_sender->keys->appID), true);
    // As the commit worker hands a received message over: no row until it
    // is queued for its save.
    auto *inbox = new ZemvoInbox(MsgState_NotSet, true, QStringLiteral("M-%1").arg(n), m_vGroupID, 1000, 0,
                                 1800000000, 0, appHash, m_senderRow->userIDHash, n + 1, m_senderRow);
    inbox->setPersist(false);
    const ZemvoMessageResult r = ZemvoMessageDecoder::decodeBody(inbox, m_packets.at(n));
    const bool opened = r.status == 1 && r.code == 0 && inbox->type != ZemvoBodyContent::MsgType_DecryptionError;
    int closed = 0;
    ZemvoMessageDecoder::closeDecodeContext(inbox->msgID, closed);
    ZemvoDBObject::deferredDelete(inbox);
    m_packets[n].clear();
    return opened;
}
