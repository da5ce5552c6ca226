#pragma once

#include "ZemvoManager.h"
#include "ZemvoServerAPI.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <memory>

struct crypto_array;

namespace ZemvoCore {

class ZemvoApp;
class ZemvoConvo;
class ZemvoOutbox;
class ZemvoRecipientNodes;
class ZemvoUser;

// What the HTTPS post of a message carries: the encrypted packet ("blob")
// and the upload description sealed for the server session ("json_secure").
struct ComposeReceipt {
    QByteArray blob;
    QString jsonSecure;
};

// One outgoing message while it is encrypted: the core library's encode
// session, the message's data, time-to-live and burn-on-read, the devices
// the validated recipients may be reached on, the outbox row, and the
// packet built for either road to the server (the HTTPS receipt or the
// push-channel fields). Not a QObject and never on the network itself.
//
// Threads: used by one thread at a time (the creator, then the send worker,
// then the push-channel worker); the hand-over is by queued signals.
//
// The encode session is always ended: after a packet was built, after any
// encoding or node-selection failure, and at the latest by the destructor.
class ZemvoComposeCtx : public ZemvoManager, public ZemvoServerAPI
{
public:
    using DeviceList = QList<QPair<QString, QString>>; // (device hex, user-ID domain)

    ZemvoComposeCtx(int msgType, ZemvoConvo *convo, int ttl, int bor);
    ~ZemvoComposeCtx() override;
    ZemvoComposeCtx(const ZemvoComposeCtx &) = delete;
    ZemvoComposeCtx &operator=(const ZemvoComposeCtx &) = delete;

    // A validated user and the devices it may be reached on: 1, -1 without a
    // user, -34 without devices (the user is then not added).
    int addRecipient(ZemvoUser *user, const QList<ZemvoApp *> &apps);
    // The encode calls; each stores the value only when the call succeeds
    // (a failed data call clears the data) and returns its status.
    int updateTTL(int seconds);
    int updateBurnOnRead(int seconds);
    int updateData(const QByteArray &body);

    // The message row, made on the first call and attached to its
    // conversation (see the .cpp for which types stay unattached).
    ZemvoOutbox *getOutboxMessage(const QByteArray &body, bool quiet);
    // A resend: the existing row becomes this message's row.
    void attachOutbox(ZemvoOutbox *row) { m_outbox = row; }
    ZemvoOutbox *outbox() const { return m_outbox; }

    // The HTTPS receipt for the validated nodes, built once; null when no
    // node qualifies or the packet cannot be built.
    const ComposeReceipt *buildUploadReceipt(const QList<ZemvoRecipientNodes *> &userNodes, int notifyMessageType);
    const ComposeReceipt *receipt() const { return m_receipt.get(); }
    // The push-channel fields for the validated nodes, attempted once.
    bool encodeForSwitchboard(const QList<ZemvoRecipientNodes *> &userNodes);
    // Applies the answer of the HTTPS post; the server API code, -2 without
    // a receipt.
    int processPostResponse(const QByteArray &response);
    // Applies a push-channel send confirmation (time in microseconds).
    void setServerIdAndTime(const QString &serverMsgId, quint64 microseconds);
    // Ends the encode session (once); its status becomes the status.
    void finishEncode();
    bool encodeOpen() const { return !m_encodeId.isEmpty(); }
    // The core library's id of the encoding; empty once it ended.
    QString encodeId() const { return m_encodeId; }

    void setClientMsn(quint64 msn);
    quint64 clientMsn() const;

    // What the push-channel frame carries.
    const QList<ZemvoUser *> &recipients() const { return m_recipients; }
    const QSet<QString> &recipientAppIds() const { return m_recipientAppIds; }
    QString uname() const { return m_uname; }
    QString appId() const { return m_appId; }
    QString deviceId() const { return m_deviceId; }
    QString correlationId() const { return m_correlationId; }
    qint64 ttl() const { return m_ttl; }
    qint64 bor() const { return m_bor; }
    int msgType() const { return m_msgType; }
    QString vGroupId() const;
    QByteArray data() const { return m_data; }
    QByteArray packet() const { return m_packet; }
    QString packetHash() const { return m_packetHash; }
    const DeviceList &recipientDevices() const { return m_recipientDevices; }
    const DeviceList &ownDevices() const { return m_ownDevices; }
    QString errorText() const { return m_errorText; }
    ZemvoConvo *convo() const { return m_convo; }

private:
    struct Selection;
    // Marks the nodes of devices not added as excluded and collects the ones
    // to encrypt for: not excluded, of a user with devices, with a device id.
    bool selectNodes(const QList<ZemvoRecipientNodes *> &userNodes, Selection &selection);
    // The packet for the selected nodes; stores the body key on the row.
    bool encodePacket(Selection &selection);
    QString uploadJson(const Selection &selection, int notifyMessageType) const;
    void fail(const QString &text);

    QList<ZemvoUser *> m_recipients; // not owned
    QSet<QString> m_recipientAppIds;
    QString m_encodeId;
    QByteArray m_data;
    ZemvoOutbox *m_outbox = nullptr; // not owned: the conversation and lists hold it
    std::unique_ptr<ComposeReceipt> m_receipt;
    qint64 m_ttl = -1;
    qint64 m_bor = -1;
    int m_msgType = 0;
    ZemvoConvo *m_convo = nullptr; // not owned
    QString m_uname;
    QString m_appId;
    QString m_deviceId;
    QString m_correlationId;
    QByteArray m_packet;
    QString m_packetHash;
    DeviceList m_recipientDevices;
    DeviceList m_ownDevices;
    bool m_pushEncoded = false;
    QString m_errorText;
};

} // namespace ZemvoCore
