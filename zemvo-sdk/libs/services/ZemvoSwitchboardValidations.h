#pragma once

#include "ZemvoBackoffPolicy.h"
#include "ZemvoUserValidateUpdate.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace ZemvoCore {
class ZemvoInbox;
class ZemvoUser;
}

// The push channel's sender validations: whether a downloaded message's
// sender needs one (its device is unknown, or a room keeps another signing
// key for it), the one request per sender in flight (a
// ZemvoUserValidateUpdate on the task worker) and what its answer means.
// A child of the channel's worker, used on its thread; each answer comes
// back by signalAnswered, on that thread.
class ZemvoSwitchboardValidations : public QObject
{
    Q_OBJECT
public:
    // What the worker does with an answer.
    enum Outcome {
        Ignored,   // an earlier login's, without a sender, or no longer waited for
        Validated, // the commit worker takes the answer and what waited for it
        Flush,     // the commit worker drops what it holds
        Close,     // ... and the channel closes: the sender failed too often
        Retried,   // asked again after a back-off
    };

    ZemvoSwitchboardValidations(std::shared_ptr<const ZemvoBackoffPolicy> backoff, QObject *parent);
    // A request still in flight releases itself once it is answered.
    ~ZemvoSwitchboardValidations() override;

    static bool senderNeedsValidation(ZemvoCore::ZemvoInbox *inbox, bool *keyChanged);
    // Before each commit of a download: a sender that needs a validation
    // gets one request; its messages are marked as waiting for it. A
    // validation that cannot be queued holds nothing.
    void validateSender(ZemvoCore::ZemvoInbox *inbox, qint64 loginTimeMs);
    // An answer; `current` when it belongs to the channel's login. Every
    // outcome but Validated releases the context.
    Outcome answer(ZemvoUserValidateUpdate *context, bool current);
    // The senders waited for are forgotten (a login, a flush).
    void clear() { m_pendingValidations.clear(); }

    // The login a request was made for, and how often its sender had been
    // asked before.
    static qint64 loginTimeOf(const ZemvoUserValidateUpdate *context);
    static int retryOf(const ZemvoUserValidateUpdate *context);

signals:
    void signalAnswered(ZemvoUserValidateUpdate *context);

private:
    bool requestSenderValidation(ZemvoCore::ZemvoUser *sender, int retry, bool keyChanged, qint64 loginTimeMs);
    Outcome failed(ZemvoUserValidateUpdate *context, ZemvoCore::ZemvoUser *sender);

    std::shared_ptr<const ZemvoBackoffPolicy> m_backoff;
    // The senders with a request in flight, by their device's app id.
    QHash<ZemvoCore::ZemvoUser *, QString> m_pendingValidations;
    QList<QPointer<ZemvoUserValidateUpdate>> m_inFlight;
};
