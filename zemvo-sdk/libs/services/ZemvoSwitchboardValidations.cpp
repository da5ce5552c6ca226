#include "ZemvoSwitchboardValidations.h"

#include "ZemvoConvo.h"
#include "ZemvoConvoDirectory.h"
#include "ZemvoInbox.h"
#include "ZemvoLogger.h"
#include "ZemvoServicesLog.h"
#include "ZemvoTaskService.h"
#include "ZemvoTaskThread.h"
#include "ZemvoUser.h"
#include "ZemvoUserValidateUpdate.h"

#include <QThread>

#include <utility>

namespace {
const QString kPrefix = QStringLiteral("SWITCHBOARD THREAD: ");
// Where a request keeps its login, its retry and whether the room's key
// changed.
constexpr int kLoginTimeArgument = 36;
constexpr int kRetryArgument = 35;
constexpr int kKeyChangedArgument = 34;
// A sender is asked again at most this many times before the channel gives up.
constexpr int kMostRetries = 10;
constexpr int kRetryBaseMs = 500;
}

ZemvoSwitchboardValidations::ZemvoSwitchboardValidations(std::shared_ptr<const ZemvoBackoffPolicy> backoff,
                                                         QObject *parent)
    : QObject(parent)
    , m_backoff(std::move(backoff))
{
}

// The channel's thread is ending: a request still in flight moves to the
// task worker's thread, where its answer releases it.
ZemvoSwitchboardValidations::~ZemvoSwitchboardValidations()
{
    ZemvoTaskService *tasks = ZemvoTaskService::instance();
    QThread *taskThread = tasks && tasks->worker() ? tasks->worker()->thread() : nullptr;
    for (const QPointer<ZemvoUserValidateUpdate> &update : qAsConst(m_inFlight)) {
        if (!update || !taskThread || update->thread() != QThread::currentThread())
            continue;
        update->moveToThread(taskThread);
        connect(update, &ZemvoUserValidateUpdate::signalRequestCompleted, update, &QObject::deleteLater);
    }
}

// The sender's device is unknown, or a room keeps another signing key for
// the sender than the sender's current one (unless that change is already
// known).
bool ZemvoSwitchboardValidations::senderNeedsValidation(ZemvoCore::ZemvoInbox *inbox, bool *keyChanged)
{
    *keyChanged = false;
    ZemvoCore::ZemvoUser *user = inbox->senderUser;
    if (!user)
        return false;
    const bool unknownApp = user->getApp(inbox->senderAppID) == nullptr;
    if (user->Verified != ZemvoCore::ZemvoUser::StateKeyChanged) {
        ZemvoCore::ZemvoConvo *convo = inbox->getConvo();
        if (!convo)
            convo = ZemvoCore::getConvoWithVGroupID(inbox->vGroupID);
        if (convo && convo->convoType == ZemvoCore::ZemvoConvo::Room) {
            const auto entry = convo->getMemberSigningKeyEntry(user);
            *keyChanged = entry && entry->signingKey != user->signingKey();
        }
    }
    return unknownApp || *keyChanged;
}

void ZemvoSwitchboardValidations::validateSender(ZemvoCore::ZemvoInbox *inbox, qint64 loginTimeMs)
{
    bool keyChanged = false;
    if (!senderNeedsValidation(inbox, &keyChanged))
        return;
    ZemvoCore::ZemvoUser *user = inbox->senderUser;
    // The commit worker holds back what awaits a validation.
    if (m_pendingValidations.contains(user)) {
        inbox->senderValidationPending = true;
        return;
    }
    qCInfo(lcServices).noquote() << QStringLiteral("MESSAGE COMMIT: Sender = ") + ZemvoLogger::redacted(inbox->senderUserID)
                                        + QStringLiteral(", App = ") + ZemvoLogger::redacted(inbox->senderAppID)
                                        + QStringLiteral(", pending user validation.");
    if (!requestSenderValidation(user, 0, keyChanged, loginTimeMs))
        return;
    m_pendingValidations.insert(user, inbox->senderAppID);
    inbox->senderValidationRequested = true;
    inbox->senderValidationPending = true;
    qCInfo(lcServices).noquote() << QStringLiteral("SWITCHBOARD VALIDATION REQUEST: Pending Sender Validation Requests Remaining: ")
                                        + QString::number(m_pendingValidations.size());
}

// A validation of the sender alone, through the task worker.
bool ZemvoSwitchboardValidations::requestSenderValidation(ZemvoCore::ZemvoUser *sender, int retry, bool keyChanged,
                                                          qint64 loginTimeMs)
{
    ZemvoTaskService *tasks = ZemvoTaskService::instance();
    if (!sender || !tasks)
        return false;
    int delay = 0;
    if (retry != 0) {
        delay = m_backoff->retryMs(retry, kRetryBaseMs);
        qCInfo(lcServices).noquote() << QStringLiteral("MESSAGE COMMIT: Re-issuing validation request. Retry = ")
                                            + QString::number(retry) + QStringLiteral(", Backoff = ")
                                            + QString::number(delay) + QStringLiteral("ms.");
    }
    auto *update = new ZemvoUserValidateUpdate({sender}, true, true, 0);
    update->acceptKeyChange = 1;
    update->setArgument(kLoginTimeArgument, loginTimeMs);
    update->setArgument(kRetryArgument, retry);
    update->setArgument(kKeyChangedArgument, keyChanged);
    connect(update, &ZemvoUserValidateUpdate::signalRequestCompleted, this, &ZemvoSwitchboardValidations::signalAnswered);
    if (tasks->makeRequest(update, false, delay)) {
        m_inFlight.append(update);
        return true;
    }
    update->deleteLater();
    return false;
}

qint64 ZemvoSwitchboardValidations::loginTimeOf(const ZemvoUserValidateUpdate *context)
{
    return context->getArgument(kLoginTimeArgument).toLongLong();
}

int ZemvoSwitchboardValidations::retryOf(const ZemvoUserValidateUpdate *context)
{
    return context->getArgument(kRetryArgument).toInt();
}

ZemvoSwitchboardValidations::Outcome ZemvoSwitchboardValidations::answer(ZemvoUserValidateUpdate *context, bool current)
{
    m_inFlight.removeAll(context);
    if (!current) {
        qCInfo(lcServices, "SWITCHBOARD THREAD: Discarding validation response from previous switchboard session.");
        context->deleteLater();
        return Ignored;
    }
    ZemvoCore::ZemvoUser *sender = context->validatedSender();
    if (!sender) {
        qCWarning(lcServices, "MESSAGE COMMIT: Invalid sender instance returned from user validation response.");
        context->deleteLater();
        return Ignored;
    }
    if (context->result != 1 || context->apiStatus != 0)
        return failed(context, sender);
    if (!m_pendingValidations.remove(sender)) {
        qCInfo(lcServices, "SWITCHBOARD THREAD: validation response ignored, no pending request (probably purged).");
        context->deleteLater();
        return Ignored;
    }
    qCInfo(lcServices).noquote() << QStringLiteral("SWITCHBOARD VALIDATION COMPLETE: Pending Sender Validation Requests Remaining: ")
                                        + QString::number(m_pendingValidations.size());
    return Validated;
}

// A sleeping host ends the download; another failure asks again after a
// growing delay, until the sender failed too often.
ZemvoSwitchboardValidations::Outcome ZemvoSwitchboardValidations::failed(ZemvoUserValidateUpdate *context,
                                                                         ZemvoCore::ZemvoUser *sender)
{
    const int retry = retryOf(context);
    const QString head = kPrefix + QStringLiteral("Sender = ") + ZemvoLogger::redacted(sender->userID)
                         + QStringLiteral(", failed user validation, error = ") + context->resultText;
    Outcome outcome = Retried;
    if (context->resultText == QLatin1String("Host Sleep")) {
        qCInfo(lcServices).noquote() << head + QStringLiteral(", aborting download and performing message flush.");
        outcome = Flush;
    } else if (retry >= kMostRetries) {
        qCInfo(lcServices).noquote() << head
                                            + QStringLiteral(", aborting download and performing message flush, and user logout");
        outcome = Close;
    } else {
        qCInfo(lcServices).noquote() << head;
        const bool keyChanged = context->getArgument(kKeyChangedArgument).toBool();
        if (!requestSenderValidation(sender, retry + 1, keyChanged, loginTimeOf(context)))
            outcome = Flush;
    }
    context->deleteLater();
    return outcome;
}
