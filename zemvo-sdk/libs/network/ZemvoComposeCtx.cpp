#include "ZemvoComposeCtx.h"

#include "ZemvoApp.h"
#include "ZemvoBodyContent.h"
#include "ZemvoConvo.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoOutbox.h"
#include "ZemvoRecipientNodes.h"
#include "ZemvoServerSessionCodec.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoValueBridge.h"

#include <zemvocore/ZemvoCore.h>
#include <zemvocrypto/crypto_array.h>
#include <zemvocrypto/identity.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ZemvoCore {

#include <limits>

namespace {

bool fitsInt(qint64 value)
{
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

const char *const kUploadPrefix = "ZEMVO COMPOSE UPLOAD: ";

// Types whose body gives the row its display fields.
bool parsesBody(int type)
{
    return type == ZemvoBodyContent::MsgType_Text || type == ZemvoBodyContent::MsgType_Ctrl_MessageAttributesMsg || type == ZemvoBodyContent::MsgType_FileShare || type == ZemvoBodyContent::MsgType_Location || type == ZemvoBodyContent::MsgType_Edit || type == ZemvoBodyContent::MsgType_ReactionEdit;
}

// Room recovery requests and responses stay off the conversation's list.
bool staysUnattached(int type)
{
    return type == ZemvoBodyContent::MsgType_Ctrl_RecoveryRequest || type == ZemvoBodyContent::MsgType_Ctrl_RecoveryResponse;
}

bool isEdit(int type)
{
    return type == ZemvoBodyContent::MsgType_Edit || type == ZemvoBodyContent::MsgType_ReactionEdit;
}

// -1 (none) goes out as the unsigned 64-bit value the server expects.
double unsignedSeconds(qint64 value)
{
    return double(quint64(value));
}

class CFReleaser
{
public:
    explicit CFReleaser(CFTypeRef value) : m_value(value) {}
    ~CFReleaser()
    {
        if (m_value)
            CFRelease(m_value);
    }
    CFReleaser(const CFReleaser &) = delete;
    CFReleaser &operator=(const CFReleaser &) = delete;

private:
    CFTypeRef m_value;
};

} // namespace

// The nodes one encoding goes to, and where each is listed in the upload.
struct ZemvoComposeCtx::Selection {
    crypto_array *nodes = nullptr; // owns copies of the chosen nodes
    QJsonArray recipients;         // other users' devices
    QJsonArray outbox;             // the sender's own devices
    DeviceList recipientDevices;
    DeviceList ownDevices;
    ~Selection() { crypto_array_destroy(&nodes, true); }
};

ZemvoComposeCtx::ZemvoComposeCtx(int msgType, ZemvoConvo *convo, int ttl, int bor)
    : m_ttl(ttl)
    , m_bor(bor)
    , m_msgType(msgType)
    , m_convo(convo)
{
    int32_t status = 0;
    CFStringRef type = cfStringFromQString(QString::number(msgType));
    CFStringRef group = cfStringFromQString(vGroupId());
    CFReleaser releaseType(type), releaseGroup(group);
    m_encodeId = qStringFromCFString(activeSessionBeginEncode(getActiveSession(), type, group, &status), true);
    setStatus(status);
    const QJsonObject identity = ZemvoServerSessionCodec::activeSessionIdentityJson(false);
    ZemvoUser *self = getSelfUser();
    m_uname = self ? self->getServerIDHash() : identity.value(QStringLiteral("uname")).toString();
    m_appId = identity.value(QStringLiteral("appid")).toString();
    m_deviceId = identity.value(QStringLiteral("devid")).toString().toLower();
    m_correlationId = identity.value(QStringLiteral("ctr")).toString();
}

ZemvoComposeCtx::~ZemvoComposeCtx()
{
    // A message abandoned before its packet was built still ends its
    // encoding, so the core library wipes the body it holds.
    if (encodeOpen()) {
        CFStringRef id = cfStringFromQString(m_encodeId);
        activeSessionEndEncode(getActiveSession(), id);
        CFRelease(id);
    }
}

QString ZemvoComposeCtx::vGroupId() const
{
    return m_convo ? m_convo->vGroupID : QString();
}

int ZemvoComposeCtx::addRecipient(ZemvoUser *user, const QList<ZemvoApp *> &apps)
{
    if (!user)
        return -1;
    if (apps.isEmpty())
        return -34;
    for (ZemvoApp *app : apps) {
        if (app)
            m_recipientAppIds.insert(app->appID.toLower());
    }
    m_recipients.append(user);
    return 1;
}

int ZemvoComposeCtx::updateTTL(int seconds)
{
    if (seconds < 0)
        qCWarning(lcNetwork).noquote() << "Warning: a TTL of " + QString::number(seconds) + " is being set!";
    CFStringRef id = cfStringFromQString(m_encodeId);
    CFNumberRef value = cfNumberFromLongLong(seconds);
    CFReleaser releaseId(id), releaseValue(value);
    setStatus(activeSessionEncodeSetTTL(getActiveSession(), value, id));
    if (!hasError())
        m_ttl = seconds;
    return status();
}

int ZemvoComposeCtx::updateBurnOnRead(int seconds)
{
    CFStringRef id = cfStringFromQString(m_encodeId);
    CFNumberRef value = cfNumberFromLongLong(seconds);
    CFReleaser releaseId(id), releaseValue(value);
    setStatus(activeSessionEncodeSetBOR(getActiveSession(), value, id));
    if (!hasError())
        m_bor = seconds;
    return status();
}

int ZemvoComposeCtx::updateData(const QByteArray &body)
{
    CFStringRef id = cfStringFromQString(m_encodeId);
    CFDataRef value = cfDataFromByteArray(body);
    CFReleaser releaseId(id), releaseValue(value);
    setStatus(activeSessionEncodeSetData(getActiveSession(), value, id));
    m_data = hasError() ? QByteArray() : body;
    return status();
}

ZemvoOutbox *ZemvoComposeCtx::getOutboxMessage(const QByteArray &body, bool quiet)
{
    if (m_outbox)
        return m_outbox;
    int32_t recordStatus = 0;
    CFStringRef id = cfStringFromQString(m_encodeId);
    CFNumberRef now = cfNumberFromLongLong(QDateTime::currentSecsSinceEpoch());
    CFReleaser releaseId(id), releaseNow(now);
    ZemvoOutboxRecord *record = activeSessionEncodeGetOutbox(getActiveSession(), &recordStatus, now, id);
    if (!record)
        return nullptr;
    // The row's time is 64 bits wide; a time-to-live or burn time beyond
    // its integers is refused, never narrowed into another one.
    const qint64 timestamp = longLongFromCFNumber(record->timestamp, false);
    const qint64 ttl = longLongFromCFNumber(record->ttl, false), bor = longLongFromCFNumber(record->bor, false);
    if (timestamp < 0 || !fitsInt(ttl) || !fitsInt(bor)) {
        qCCritical(lcNetwork) << "COMPOSE: Error - outbox record out of range, no outbox made.";
        freeZemvoOutbox(&record);
        return nullptr;
    }
    setStatus(recordStatus);
    m_outbox = new ZemvoOutbox(MsgState_Waiting, timestamp, 0, m_msgType, byteArrayFromCFData(record->bodyKey, false),
                               qStringFromCFString(record->pendingID, false), int(ttl), int(bor),
                               qStringFromCFString(record->senderUserID, false),
                               qStringFromCFString(record->senderAppID, false), 0);
    freeZemvoOutbox(&record);
    m_outbox->quiet = quiet;
    m_outbox->setModified(true);
    if (hasError())
        return m_outbox;
    if (!body.isEmpty()) {
        m_outbox->setBodyData(body, false, false);
        if (parsesBody(m_msgType))
            m_outbox->parseBody(false, true);
    }
    if (staysUnattached(m_msgType) || !m_convo)
        return m_outbox;
    if (isEdit(m_msgType))
        m_outbox->vGroupID = m_convo->vGroupID;
    else
        m_convo->updateFromMessage(m_outbox); // the user sees the pending message from here
    return m_outbox;
}

bool ZemvoComposeCtx::selectNodes(const QList<ZemvoRecipientNodes *> &userNodes, Selection &selection)
{
    struct Chosen {
        node *recipient;
        QString deviceHex;
        ZemvoUser *user;
    };
    QList<Chosen> chosen;
    int matched = 0;
    for (ZemvoRecipientNodes *nodes : userNodes) {
        if (!nodes)
            continue;
        for (int i = 0; i < nodes->entries().size(); ++i) {
            const ZemvoRecipientNodes::Entry &entry = nodes->entries().at(i);
            if (!m_recipientAppIds.contains(entry.nodeId.toLower())) {
                nodes->skipNode(i);
                continue;
            }
            ++matched;
            ZemvoUser *user = nodes->user();
            if (entry.skipped || !user || user->apps.isEmpty() || entry.nodeId.isEmpty() || !entry.recipient)
                continue;
            chosen.append(Chosen{entry.recipient, entry.nodeId.toLower(), user});
        }
    }
    if (chosen.isEmpty()) {
        fail(QStringLiteral("No nodes found."));
        return false;
    }
    if (chosen.size() != matched)
        qCDebug(lcNetwork).noquote() << kUploadPrefix << (matched - chosen.size())
                                     << "matched nodes left out (no user, no devices or no device id).";
    // Exactly the nodes that qualify: no empty slot reaches the encoder.
    selection.nodes = node_array_create(uint32_t(chosen.size()));
    if (!selection.nodes) {
        fail(QStringLiteral("Failure allocating node array."));
        return false;
    }
    uint32_t slot = 0;
    for (const Chosen &c : qAsConst(chosen)) {
        crypto_array_set_item(selection.nodes, slot++, c.recipient, true);
        const bool own = c.user->getServerIDHash() == m_uname;
        (own ? selection.outbox : selection.recipients).append(c.deviceHex);
        (own ? selection.ownDevices : selection.recipientDevices).append({c.deviceHex, c.user->getUserIDDomain()});
    }
    return true;
}

bool ZemvoComposeCtx::encodePacket(Selection &selection)
{
    int32_t packetStatus = 0;
    CFStringRef id = cfStringFromQString(m_encodeId);
    CFReleaser releaseId(id);
    const QByteArray packet =
        byteArrayFromCFData(activeSessionEncodePacket(getActiveSession(), selection.nodes, id, &packetStatus), true);
    setStatus(packetStatus);
    if (hasError() || packet.isEmpty())
        return false;
    m_packet = packet;
    m_packetHash = QString::fromLatin1(QCryptographicHash::hash(packet, QCryptographicHash::Sha256).toHex());
    m_recipientDevices = selection.recipientDevices;
    m_ownDevices = selection.ownDevices;
    // The encoding's outbox record now carries the packet's payload key,
    // sealed locally: the key the row keeps to reopen its own message.
    int32_t recordStatus = 0;
    ZemvoOutboxRecord *record = activeSessionEncodeGetOutbox(getActiveSession(), &recordStatus, nullptr, id);
    if (record && m_outbox) {
        m_outbox->bodyKey = byteArrayFromCFData(record->bodyKey, false);
        m_outbox->setModified(true);
    }
    freeZemvoOutbox(&record);
    return true;
}

QString ZemvoComposeCtx::uploadJson(const Selection &selection, int notifyMessageType) const
{
    QJsonObject json{{"msgType", QString::number(m_msgType)},
                     {"ttl", unsignedSeconds(m_ttl)},
                     {"bor", unsignedSeconds(m_bor)},
                     {"uname", m_uname},
                     {"appid", m_appId},
                     {"devid", m_deviceId},
                     {"ctr", m_correlationId},
                     {"recipients", selection.recipients},
                     {"outbox", selection.outbox},
                     {"hash", m_packetHash}};
    if (!vGroupId().isEmpty())
        json.insert(QStringLiteral("vgroupid"), vGroupId());
    if (notifyMessageType != 0)
        json.insert(QStringLiteral("notifyMessageType"), QString::number(notifyMessageType));
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

const ComposeReceipt *ZemvoComposeCtx::buildUploadReceipt(const QList<ZemvoRecipientNodes *> &userNodes,
                                                          int notifyMessageType)
{
    if (m_receipt)
        return m_receipt.get();
    if (!encodeOpen())
        return nullptr;
    Selection selection;
    if (!selectNodes(userNodes, selection)) {
        finishEncode();
        return nullptr;
    }
    if (!encodePacket(selection)) {
        qCDebug(lcNetwork).noquote() << "error encoding the message";
        finishEncode();
        return nullptr;
    }
    auto receipt = std::make_unique<ComposeReceipt>();
    receipt->blob = m_packet;
    receipt->jsonSecure = encryptServerSessionString(uploadJson(selection, notifyMessageType));
    m_receipt = std::move(receipt);
    finishEncode();
    return m_receipt.get();
}

bool ZemvoComposeCtx::encodeForSwitchboard(const QList<ZemvoRecipientNodes *> &userNodes)
{
    if (m_pushEncoded) {
        if (m_errorText.isEmpty())
            return true;
        qCCritical(lcNetwork).noquote() << kUploadPrefix + m_errorText;
        return false;
    }
    m_pushEncoded = true;
    // A packet built for the HTTPS post goes out on the push channel as it is.
    if (!m_packet.isEmpty())
        return true;
    Selection selection;
    if (!encodeOpen() || !selectNodes(userNodes, selection)) {
        if (m_errorText.isEmpty())
            fail(QStringLiteral("Error encoding the message"));
        finishEncode();
        return false;
    }
    if (!encodePacket(selection)) {
        fail(QStringLiteral("Error encoding the message"));
        finishEncode();
        return false;
    }
    finishEncode();
    return true;
}

int ZemvoComposeCtx::processPostResponse(const QByteArray &response)
{
    if (!m_receipt)
        return -2;
    // A reply of at most two bytes is a bare API status; it never confirms.
    if (response.size() <= 2) {
        const int bare = statusFromBareReply(response);
        return bare == 0 ? -2 : bare;
    }
    int32_t coreStatus = 0;
    int32_t apiCode = -2;
    CFDataRef bytes = cfDataFromByteArray(response);
    ZemvoMessagePostResponse *result = zemvoPostMessageResult(getActiveSession(), bytes, &coreStatus, &apiCode);
    CFRelease(bytes);
    setStatus(coreStatus);
    // Success names the server's id: an answer of 0 without one is not read
    // as sent.
    if (!hasError() && apiCode == 0 && !result)
        apiCode = -2;
    if (!hasError() && apiCode == 0 && m_outbox) {
        m_outbox->applyServerId(qStringFromCFString(result->messageID, false),
                                intFromCFNumber(result->seconds, false), intFromCFNumber(result->usec, false));
        // A message without expiry (0) leaves a pending cleanup time alone.
        if (m_convo && m_outbox->destructTime > 0)
            m_convo->lowerEarliestCleanupTime(m_outbox->destructTime);
    }
    freeMessagePostResponse(&result);
    return apiCode;
}

void ZemvoComposeCtx::setServerIdAndTime(const QString &serverMsgId, quint64 microseconds)
{
    if (m_outbox)
        m_outbox->applyServerIdAndTime(serverMsgId, qint64(microseconds));
}

void ZemvoComposeCtx::finishEncode()
{
    if (!encodeOpen())
        return;
    CFStringRef id = cfStringFromQString(m_encodeId);
    setStatus(activeSessionEndEncode(getActiveSession(), id));
    CFRelease(id);
    m_encodeId.clear();
}

void ZemvoComposeCtx::setClientMsn(quint64 msn)
{
    if (!m_outbox)
        return;
    m_outbox->clientMSN = qint64(msn);
    m_outbox->setModified(true);
    m_outbox->Save();
}

quint64 ZemvoComposeCtx::clientMsn() const
{
    return m_outbox ? quint64(m_outbox->clientMSN) : 0;
}

void ZemvoComposeCtx::fail(const QString &text)
{
    m_errorText = text;
    qCCritical(lcNetwork).noquote() << kUploadPrefix + text;
}

} // namespace ZemvoCore
