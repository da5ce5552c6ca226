#pragma once

#include "ZemvoUserValidateUpdate.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

namespace ZemvoCore {
class ZemvoApp;
class ZemvoComposeCtx;
class ZemvoConvo;
class ZemvoOutbox;
class ZemvoRecipientNodes;
class ZemvoUser;
}

// The request that sends one message: it is its own recipient validation
// first (request kind USER VALIDATION UPDATE, run by the task worker), then
// it is posted over HTTPS (kind MESSAGE SEND) or handed to the push channel. The message service's send
// worker drives it; it completes with signalRequestCompleted exactly once,
// and its creator deletes it (deferred) after that.
//
// Threads: created on the creator's thread, then worked on by the send
// worker, the task worker or the push-channel worker in turn, handed over
// by queued signals; the completion is emitted back on the creator's
// thread. The process-wide pending-send list has its own lock.
class ZemvoSendContext : public ZemvoUserValidateUpdate
{
    Q_OBJECT
public:
    using SendToApps = QList<QPair<ZemvoCore::ZemvoUser *, QStringList>>;

    // A new message (typed text, an edit, a control message).
    ZemvoSendContext(int msgType, ZemvoCore::ZemvoConvo *convo, const QByteArray &body, const QString &botCommand,
                     ZemvoCore::ZemvoUser *botUser, const QList<ZemvoCore::ZemvoUser *> &explicitRecipients,
                     bool quiet);
    // A message to chosen devices of the listed users.
    ZemvoSendContext(int msgType, ZemvoCore::ZemvoConvo *convo, const QByteArray &body, const QString &botCommand,
                     ZemvoCore::ZemvoUser *botUser, const SendToApps &sendToApps);
    // A resend of an existing outbox row.
    ZemvoSendContext(ZemvoCore::ZemvoOutbox *row, const QString &botCommand, ZemvoCore::ZemvoUser *botUser,
                     const QList<ZemvoCore::ZemvoUser *> &explicitRecipients);
    ~ZemvoSendContext() override;

    // ---- request operations (validation, then the HTTPS post) ----
    bool checkPreconditions() override;
    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;
    // The validation's results are in: the kind becomes MESSAGE SEND and the
    // validation's signal tells the send worker.
    void postProcessResults() override;

    // ---- the send worker and the push channel ----
    bool prepareSwitchboardSend();
    void setClientMsn(quint64 msn);
    quint64 clientMsn() const;
    void handleSwitchboardSendConfirmation(const QString &serverMsgId, quint64 serverTime, int error,
                                           const QString &errorText, quint64 clientMsn);
    void setFailed(int code, const QString &text, int coreStatus);
    // Emits signalRequestCompleted on the context's own thread, then
    // releases a self-deleting send there. Its creator may delete it as soon
    // as it is told; told from a worker thread, that delete could run while
    // the worker is still inside the emission.
    void reportCompleted();
    // The push channel gave the send up before its confirmation came (a
    // sign-out): its sender hears that it failed, with the text of an
    // unconfirmed upload. The stored row is left as it is: the server may
    // have taken the message, and a later confirmation settles the row.
    void completeUnconfirmed();
    void setSendState(int state, bool removeFromPending);
    void markSent();
    void recordSendError(int code, const QString &text);
    // A send that failed for one recipient: the error names it, so that a
    // resend goes to exactly the recipients it failed for.
    void recordRecipientError(int code, const QString &text, ZemvoCore::ZemvoUser *user);
    void addExcludedRecipient(ZemvoCore::ZemvoUser *user);
    void recordExcludedRecipients();
    bool hasOutbox() const;
    ZemvoCore::ZemvoOutbox *outbox() const;
    QList<ZemvoCore::ZemvoApp *> appsForRecipient(ZemvoCore::ZemvoUser *user);
    int messageClass() const;
    // True when the body could not be set: such a send fails and stays failed.
    bool bodyFailed() const { return m_bodyFailed; }

    // ---- the pending-send list (process-wide, locked) ----
    static void addPendingSendRequest(ZemvoSendContext *context);
    static void removePendingSendRequest(ZemvoSendContext *context);
    // Every pending send fails with the text of send result 2002 and
    // completes; the list is emptied.
    static void clearPendingSendRequests();
    static bool isPendingSendRequest(ZemvoSendContext *context);

    // "/cmd@bot" at the start of a text: the command and the bot it names.
    static bool parseBotCommand(const QString &text, QString &command, ZemvoCore::ZemvoUser *&botUser);

    // ---- fields ----
    int sendPath = 0; // 0 HTTPS post, 1 push channel
    int msgType = 0;
    ZemvoCore::ZemvoConvo *convo = nullptr;              // not owned
    std::unique_ptr<ZemvoCore::ZemvoComposeCtx> compose; // owned
    QList<ZemvoCore::ZemvoUser *> explicitRecipients;
    SendToApps sendToApps;
    bool ownsKnownKeys = false;
    // The send's own auto-delete flag, kept while the task worker, which
    // takes the flag over, runs the validation.
    bool deleteWhenSent = false;
    int sendState = 0;
    QString serverMsgId;
    quint64 serverTime = 0;
    int confirmationError = 0;
    QString confirmationErrorText;
    int notifyMessageType = 0;
    QString botCommand;
    ZemvoCore::ZemvoUser *botUser = nullptr;

signals:
    // The send finished; the validation's own completion is
    // ZemvoUserValidateUpdate::signalRequestCompleted.
    void signalRequestCompleted(ZemvoSendContext *context);

private:
    void startCompose(int ttl, int bor, const QByteArray &body, bool quiet, bool applyLimits);
    void collectRecipients();
    QList<ZemvoCore::ZemvoUser *> filterRecipients(const QList<ZemvoCore::ZemvoUser *> &input);
    bool keepsBot(ZemvoCore::ZemvoUser *user, const QList<ZemvoCore::ZemvoUser *> &moderators);
    bool keepsMember(ZemvoCore::ZemvoUser *user);
    void handlePostResponse();
    void handleSwitchboardResponse();
    void updateRecipients();

    bool m_bodyFailed = false;
    bool m_validationDone = false;
};
