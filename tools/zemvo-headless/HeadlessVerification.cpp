#include "HeadlessVerification.h"

#include "ZemvoConvo.h"
#include "ZemvoKeyVerificationMgr.h"
#include "ZemvoRuntime.h"
#include "ZemvoGetUserStatusContext.h"
#include "ZemvoSession.h"
#include "ZemvoTaskService.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserFingerprint.h"
#include "ZemvoUserStatusRefreshMgr.h"

#include <QCryptographicHash>

using ZemvoCore::ZemvoConvo;
using ZemvoCore::ZemvoKeyVerificationMgr;
using ZemvoCore::ZemvoRuntime;

namespace {

constexpr int kTimeoutMs = 30000;
// keyVerLastMsgType that asks the approval for a mark of verified.
constexpr int kAskMarkVerified = 2;

} // namespace

HeadlessVerification::HeadlessVerification(QObject *parent)
    : QObject(parent)
{
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this,
            [this] { finish({{"ok", false}, {"error", QStringLiteral("timed out")}}); });
}

bool HeadlessVerification::handles(const QString &name)
{
    static const QStringList names{"verification-video", "verify-request", "verify-approve",
                                   "verify-mark",        "verify-not-now", "user",
                                   "refresh-user",       "fingerprint"};
    return names.contains(name);
}

void HeadlessVerification::execute(const HeadlessCommand &command)
{
    if (!ZemvoRuntime::getKeyVerificationMgr() || ZemvoRuntime::signedInUserName().isEmpty()) {
        emit signalAnswer({{"ok", false}, {"error", QStringLiteral("not signed in")}});
        return;
    }
    const QString argument = command.arguments.value(0);
    if (command.name == QLatin1String("verification-video"))
        sealVideo(argument);
    else if (command.name == QLatin1String("user"))
        emit signalAnswer(describeUser(argument));
    else if (command.name == QLatin1String("fingerprint"))
        emit signalAnswer(fingerprintWith(argument));
    else if (command.name == QLatin1String("refresh-user"))
        refreshUser(argument);
    else
        runStep(argument, command.name, command.arguments.mid(1));
}

// Nothing in the client uploads the video; the test puts the sealed bytes
// on the server. The data key never leaves the session.
void HeadlessVerification::sealVideo(const QString &text)
{
    const ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
    const QByteArray sealed = session ? ZemvoCore::ZemvoSession::encryptVerificationData(text.toUtf8()) : QByteArray();
    ZemvoCore::ZemvoUser *self = ZemvoCore::getSelfUser();
    if (sealed.isEmpty() || !self) {
        emit signalAnswer({{"ok", false}, {"error", QStringLiteral("no verification data key")}});
        return;
    }
    emit signalAnswer({{"ok", true},
                       {"user", self->getServerIDHash()},
                       {"hash", session->getVerificationDataHash()},
                       {"sealed", QString::fromLatin1(sealed.toBase64())}});
}

QJsonObject HeadlessVerification::describeUser(const QString &userId) const
{
    ZemvoCore::ZemvoUser *user = ZemvoCore::getUserWithUserID(userId);
    if (!user)
        return {{"ok", false}, {"exists", false}, {"error", QStringLiteral("no such user")}};
    ZemvoUserStatusRefreshMgr *status = ZemvoRuntime::getUserStatusRefreshMgr();
    const QByteArray key = user->signingKey();
    return {{"ok", true},
         {"exists", true},
         {"verified", user->Verified},
         {"blocked", user->isBlocked},
         {"keyDigest", key.isEmpty() ? QString()
                                     : QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex())},
         {"pendingAction", status && status->hasPendingActionForUser(user)},
            {"unverifiedAction", status && status->hasUnverifiedAction(user)}};
}

// The security code and QR text this side shows for the user named (both
// public: made of public keys).
QJsonObject HeadlessVerification::fingerprintWith(const QString &userId) const
{
    ZemvoCore::ZemvoUser *user = ZemvoCore::getUserWithUserID(userId);
    ZemvoCore::ZemvoUser *self = ZemvoCore::getSelfUser();
    if (!user || !self)
        return {{"ok", false}, {"error", QStringLiteral("no such user")}};
    const ZemvoUserFingerprint fingerprint(self->getServerIDHash(), self->signingKey(), user->getServerIDHash(),
                                           user->signingKey());
    if (fingerprint.isEmpty())
        return {{"ok", false}, {"error", QStringLiteral("no keys to compare")}};
    return {{"ok", true}, {"securityCode", fingerprint.securityCode()}, {"qr", fingerprint.qrText()}};
}

// The answer is applied on the task worker before the request reports it;
// a key change it found was signalled before that.
void HeadlessVerification::refreshUser(const QString &userId)
{
    ZemvoCore::ZemvoUser *user = ZemvoCore::getUserWithUserID(userId);
    ZemvoUserStatusRefreshMgr *status = ZemvoRuntime::getUserStatusRefreshMgr();
    ZemvoTaskService *tasks = ZemvoRuntime::getTaskService();
    if (!user || !status || !tasks) {
        emit signalAnswer({{"ok", false}, {"error", QStringLiteral("no such user")}});
        return;
    }
    m_keyChanged = false;
    m_connections << connect(
        status, &ZemvoUserStatusRefreshMgr::signalUserKeyChanged, this,
        [this, user](ZemvoCore::ZemvoUser *changed) { m_keyChanged = m_keyChanged || changed == user; },
        Qt::QueuedConnection);
    m_connections << connect(
        tasks, &ZemvoTaskService::signalUserStatusAnswered, this,
        [this, user, userId](ZemvoGetUserStatusContext *context) {
            if (!context->users.contains(user))
                return;
            QMetaObject::invokeMethod(
                this,
                [this, userId] {
                    if (!m_timeout.isActive())
                        return; // the command timed out already
                    QJsonObject answer = describeUser(userId);
                    answer.insert("keyChanged", m_keyChanged);
                    finish(answer);
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    m_timeout.start(kTimeoutMs);
    status->slotSingleUserStatusRefreshRequest(user, true);
}

void HeadlessVerification::runStep(const QString &vGroupID, const QString &name, const QStringList &arguments)
{
    ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(vGroupID);
    if (!convo) {
        emit signalAnswer({{"ok", false}, {"error", QStringLiteral("no such conversation")}});
        return;
    }
    const QString choice = arguments.value(0);
    if (name == QLatin1String("verify-not-now") && choice != QLatin1String("unverified")
        && choice != QLatin1String("approved")) {
        emit signalAnswer({{"ok", false}, {"error", QStringLiteral("verify-not-now takes unverified or approved")}});
        return;
    }
    ZemvoKeyVerificationMgr *manager = ZemvoRuntime::getKeyVerificationMgr();
    m_vGroupID = vGroupID;
    m_connections << connect(manager, &ZemvoKeyVerificationMgr::signalRequestCompleted, this,
                             [this] { finishStep(true); });
    m_timeout.start(kTimeoutMs);
    bool sent = false;
    if (name == QLatin1String("verify-request")) {
        sent = manager->keyVerificationRequest(convo);
    } else if (name == QLatin1String("verify-approve")) {
        sent = manager->keyVerificationApprove(convo);
    } else if (name == QLatin1String("verify-mark")) {
        convo->setKeyVerLastMsgType(kAskMarkVerified);
        sent = manager->keyVerificationApprove(convo);
    } else {
        sent = manager->keyVerificationNotNow(convo, choice == QLatin1String("unverified"));
    }
    if (!sent)
        finishStep(false, QStringLiteral("nothing was sent"));
}

void HeadlessVerification::finishStep(bool ok, const QString &error)
{
    QJsonObject answer{{"ok", ok}};
    if (!error.isEmpty())
        answer.insert("error", error);
    if (ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(m_vGroupID)) {
        answer.insert("verificationState", convo->guiVerificationState);
        answer.insert("lastMessageType", convo->keyVerLastMsgType);
    }
    finish(answer);
}

void HeadlessVerification::finish(QJsonObject answer)
{
    for (const QMetaObject::Connection &connection : qAsConst(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_timeout.stop();
    emit signalAnswer(answer);
}
