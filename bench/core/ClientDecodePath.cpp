/*
 * Builds a signed-in receiver and a sender inside one temporary directory, then encrypts a run of
 * numbered text messages that can be decoded one at a time. The constructor does all the
 * preparation and keeps its outcome for ok(). Each later decodeNext() takes the packet at m_next
 * and passes it through the client's decoder using the process-wide active session. That session
 * and the open database therefore have to last as long as the object, and the destructor closes
 * both.
 */
#include "ClientDecodePath.h"

#include "SessionTestAccount.h"
#include "SessionTestReceiver.h"
#include "SessionTestSender.h"

#include "ZemvoAccount.h"
#include "ZemvoAppContext.h"
#include "ZemvoBodyContent.h"
#include "ZemvoConvoStrings.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoInbox.h"
#include "ZemvoMessageDecoder.h"
#include "ZemvoMessageTypes.h"
#include "ZemvoSession.h"
#include "ZemvoUser.h"
#include "ZemvoValueBridge.h"

#include <zemvocrypto/zemvocrypto.h>

using namespace ZemvoCore;

namespace {

// Packet i is encrypted to key id kFirstKeyId + i, so three packets use ids 1000, 1001 and 1002.
constexpr int kFirstKeyId = 1000;

QByteArray textBody(const QString &senderName, int n)
{
    MessageBody body;
    body.set_senderusername(senderName.toStdString());
    body.mutable_text()->set_text("waiting message " + std::to_string(n));
    return QByteArray::fromStdString(body.SerializeAsString());
}

} // namespace

ClientDecodePath::ClientDecodePath(int packets)
{
    m_ok = prepare(packets);
}

// The database is closed in this body because m_dir, a member, is destroyed only afterwards and
// takes its directory with it.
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
    m_sender = std::make_unique<SessionTest::Sender>(QStringLiteral("sender@example.org"),
                                                     QStringLiteral("sender-laptop"));

    // The sender's user and device rows, as validation leaves them.
    m_senderRow = SessionTest::storeSender(self, *m_sender);
    if (!m_senderRow) {
        freeZemvoDeviceKeys(&keys);
        return false;
    }
    m_vGroupID = ZemvoConvoStrings::coreGenerateVGroupID({m_senderRow}, false, status);

    // One stored key pair per packet, signed by the receiver's node key as
    // an upload is; the packet encrypted to it.
    ec_key *nodeKey = SessionTest::importNodeKey(self, session->account()->ePrivateKey);
    // A missing node key skips the loop altogether, and the first failed packet ends it. Both
    // cases still reach the two frees below and return false.
    bool made = nodeKey != nullptr;
    for (int i = 0; made && i < packets; ++i) {
        node *recipient = SessionTest::publishKeyPair(self, nodeKey, *keys, kFirstKeyId + i, 0, &made);
        int32_t encoded = 0;
        const QByteArray packet = recipient ? m_sender->encode(m_vGroupID, textBody(m_sender->account.userName, i),
                                                               recipient, &encoded)
                                            : QByteArray();
        made = made && encoded == 1 && !packet.isEmpty();
        m_packets.append(packet);
    }
    ec_key_destroy(&nodeKey);
    freeZemvoDeviceKeys(&keys);
    return made;
}

// Returns false once the packets run out. The index moves on before the decode, so a message that
// fails is not tried again.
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
    // Read before the inbox is handed to deferredDelete. Status and code alone do not suffice: a
    // message typed as a decryption error also counts as not opened.
    const bool opened = r.status == 1 && r.code == 0 && inbox->type != ZemvoBodyContent::MsgType_DecryptionError;
    int closed = 0;
    ZemvoMessageDecoder::closeDecodeContext(inbox->msgID, closed);
    ZemvoDBObject::deferredDelete(inbox);
    // Empties the bytes but keeps the element, since left() subtracts m_next from the vector's
    // size.
    m_packets[n].clear();
    return opened;
}
