#pragma once

#include "Switchboard.pb.h"

#include <QHash>
#include <QString>

class ZemvoChannelSend;
namespace ZemvoCore {
class ZemvoAccount;
class ZemvoMessage;
class ZemvoOutbox;
}

// The push channel's message uploads and their confirmations: the client
// numbers every upload (nextClientMSN), the server confirms each by that
// number, and nextExpectedClientMSN marks how far confirmations have been
// processed. All three numbers live in the account row, so a restart fails
// what the server never received instead of leaving it waiting. Owned by
// the channel's worker and used only on its thread, under its lock.
class ZemvoSwitchboardUploads
{
public:
    // Confirmation error codes and API statuses; an unknown code is a
    // failure (-2).
    static int confirmationErrorToStatus(const SwitchboardMessage_SendMessageConfirmation &confirmation);
    static SwitchboardMessage_SendMessageConfirmation makeConfirmation(const QString &messageId, quint64 timestamp,
                                                                       int status, quint64 clientMsn);

    // Fills the send-message frame of an upload under that client number;
    // false (logged) when the upload cannot be read.
    static bool fillSendFrame(ZemvoChannelSend *context, quint64 clientMsn, SwitchboardMessage *frame);
    // A send that was never uploaded fails at once.
    static void failSend(ZemvoChannelSend *context);

    // An uploaded send waits for its confirmation.
    void addPending(quint64 clientMsn, ZemvoChannelSend *context);
    // A confirmation the server sent: every number skipped before it
    // fails, then the confirmed send (or its stored outbox row) completes.
    // Returns the user's own control message the server took with it, its
    // row carrying the server's id; null for anything else.
    ZemvoCore::ZemvoOutbox *confirm(const SwitchboardMessage_SendMessageConfirmation &confirmation,
                                    ZemvoCore::ZemvoAccount *row);
    // Fails the numbers from `from` up to `to` (not included); false when
    // `from` lies past `to`.
    bool failUnconfirmed(qint64 from, qint64 to, ZemvoCore::ZemvoAccount *row);
    // Releases every waiting send (a logout).
    void clearPending();

    // The last client number the server said it received.
    qint64 lastReceivedByServer() const { return m_lastReceivedByServer; }
    void setLastReceivedByServer(qint64 clientMsn) { m_lastReceivedByServer = clientMsn; }

private:
    // The sent row of a confirmed control message, else null.
    ZemvoCore::ZemvoOutbox *completePending(const SwitchboardMessage_SendMessageConfirmation &confirmation,
                                            ZemvoChannelSend *context, ZemvoCore::ZemvoAccount *row);
    // The stored row of a confirmed control message, else null.
    ZemvoCore::ZemvoOutbox *completeOutbox(const SwitchboardMessage_SendMessageConfirmation &confirmation,
                                           ZemvoCore::ZemvoAccount *row);
    // The stored outbox row with that client number takes the confirmation
    // (a success marks it sent, a failure marks it failed with an upload
    // error); null when the conversation directory has none.
    static ZemvoCore::ZemvoMessage *confirmStoredOutbox(quint64 clientMsn, const QString &messageId,
                                                        quint64 timestampMicros, int status, const QString &detail);
    static void advanceNextExpected(quint64 clientMsn, ZemvoCore::ZemvoAccount *row);

    QHash<quint64, ZemvoChannelSend *> m_pending;
    qint64 m_lastReceivedByServer = 0;
};
