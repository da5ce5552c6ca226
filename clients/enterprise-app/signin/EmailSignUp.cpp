/*
 * Runs a dialogue by mailed code for two purposes, creating an account and resetting one, told
 * apart by m_reset. requestCode or requestReset sends the first step and submitCode the second,
 * and stepDone passes each answer on by the stage that was waiting for it. A verified sign-up
 * emits registrationRequested and stays in Registering until registrationEnded; a verified reset
 * waits in ConfirmReset until confirmReset starts a ProvisionedAccount. m_pending marks the one
 * request whose answer still counts.
 */
#include "EmailSignUp.h"

#include "ProvisionedAccount.h"
#include "SignInLog.h"

#include "ZemvoAddressChecks.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoProvisionUserContext.h"
#include "ZemvoRuntime.h"

#include <QRegularExpression>
#include <QScopeGuard>

using ZemvoCore::ZemvoRuntime;

namespace {

// The provisioning steps of this sign-up: the code mailed, then returned.
constexpr int kSendCodeStep = 1;
constexpr int kCheckCodeStep = 2;

} // namespace

EmailSignUp::EmailSignUp(QObject *parent)
    : QObject(parent)
{
}

EmailSignUp::~EmailSignUp()
{
    forgetPassword();
}

// The text stays the same while a code is being checked, so it does not vanish between typing and
// answer. Stages without a text of their own give an empty string.
QString EmailSignUp::notice() const
{
    switch (m_stage) {
    case EnterCode:
    case CheckingCode:
        return m_reset ? tr("We sent a verification code to %1. Enter it below to reset your account.").arg(m_email)
                       : tr("We sent a verification code to %1. Enter it below to create your account.").arg(m_email);
    case ConfirmReset:
        return tr("Resetting the account of %1 removes its contacts, rooms and messages and signs out all its "
                  "other devices. This computer becomes its only device. This cannot be undone.")
            .arg(m_email);
    case Registering:
        return m_reset ? tr("Resetting your account on this computer.") : tr("Creating your account on this computer.");
    default:
        return QString();
    }
}

// Both refusals set the stage and its error themselves, so a caller only has to return. Callers
// run it before they touch the stored address or password.
bool EmailSignUp::checkAddress(const QString &address)
{
    if (!isValidEmailAddress(address)) {
        setStage(EnterAddress, tr("Please enter a valid e-mail address."));
        return false;
    }
    // The new keys open a new store: one already here would be lost.
    if (ZemvoDBAdapter::dbFileExists()) {
        setStage(EnterAddress, tr("This computer holds an account already. Reset the app before you create or "
                                  "reset an account here."));
        return false;
    }
    return true;
}

void EmailSignUp::requestReset(const QString &email)
{
    if (busy())
        return;
    const QString address = email.trimmed();
    if (!checkAddress(address))
        return;
    forgetPassword();
    m_reset = true;
    m_email = address;
    setStage(SendingCode);
    sendStep(kSendCodeStep, QString());
}

void EmailSignUp::confirmReset()
{
    // The stage and the transaction ID from the verified code are both needed. Moving on to
    // Registering right away makes a second confirmation return here.
    if (m_stage != ConfirmReset || m_transaction.isEmpty())
        return;
    qCInfo(lcSignIn, "SIGN UP: the reset was confirmed.");
    setStage(Registering);
    auto *account = new ProvisionedAccount(ProvisionedAccount::Reset, m_email, m_transaction, this);
    m_transaction.clear();
    // Connected before start, so an early end is not missed. The account is released with
    // deleteLater because this runs inside its own signal.
    connect(account, &ProvisionedAccount::finished, this, [this, account](bool succeeded, const QString &text) {
        account->deleteLater();
        resetDone(succeeded, text);
    });
    account->start();
}

void EmailSignUp::resetDone(bool succeeded, const QString &text)
{
    if (!succeeded) {
        setStage(EnterAddress, text);
        return;
    }
    // Copied first, because setStage emits changed and a slot connected to it could begin
    // something that replaces m_email.
    const QString email = m_email;
    setStage(EnterAddress);
    emit accountReset(email);
}

// All input is checked before anything is stored, so a refused attempt leaves the earlier address
// and password as they were.
void EmailSignUp::requestCode(const QString &email, const QString &password, const QString &confirmation)
{
    if (busy())
        return;
    const QString address = email.trimmed();
    if (!checkAddress(address))
        return;
    if (password.isEmpty()) {
        setStage(EnterAddress, tr("Please choose a password."));
        return;
    }
    if (password != confirmation) {
        setStage(EnterAddress, tr("The two passwords do not match."));
        return;
    }
    forgetPassword();
    m_reset = false;
    m_email = address;
    m_password = password;
    setStage(SendingCode);
    sendStep(kSendCodeStep, QString());
}

void EmailSignUp::resendCode()
{
    // A new sign-up code needs the password to be still held, since the registration after it uses
    // it; a reset works without one.
    if (busy() || m_email.isEmpty() || (!m_reset && m_password.isEmpty()))
        return;
    setStage(SendingCode);
    sendStep(kSendCodeStep, QString());
}

void EmailSignUp::submitCode(const QString &code)
{
    if (m_stage != EnterCode)
        return;
    QString digits = code;
    // A code typed as "123 456" is sent as "123456". One made of blanks only stays in EnterCode
    // and sends nothing.
    digits.remove(QRegularExpression(QStringLiteral("\\s")));
    if (digits.isEmpty()) {
        setStage(EnterCode, tr("Please enter the code we sent you."));
        return;
    }
    setStage(CheckingCode);
    sendStep(kCheckCodeStep, digits);
}

void EmailSignUp::cancel()
{
    if (m_pending)
        m_pending->disconnect(this);
    // An answer already queued can still arrive after the disconnect; stepDone then finds another
    // value here and only releases the context.
    m_pending = nullptr;
    forgetPassword();
    m_transaction.clear();
    setStage(EnterAddress);
}

void EmailSignUp::registrationEnded(bool succeeded)
{
    // Registrations that were not started from here are ignored, and so are resets, which end in
    // resetDone.
    if (m_stage != Registering || m_reset)
        return;
    qCInfo(lcSignIn).noquote() << QStringLiteral("SIGN UP: the account's registration ")
                                      + (succeeded ? "succeeded." : "failed.");
    forgetPassword();
    setStage(EnterAddress);
}

// The code travels sealed to the server inside the step; it is never logged.
void EmailSignUp::sendStep(int step, const QString &code)
{
    QVariantMap values{{QStringLiteral("signUp"), m_reset ? QStringLiteral("reset") : QStringLiteral("email")},
                       {QStringLiteral("step"), step},
                       {QStringLiteral("email"), m_email}};
    // The first step has no code, and its request then carries no such key at all.
    if (!code.isEmpty())
        values.insert(QStringLiteral("code"), code);
    auto *context = new ZemvoProvisionUserContext(values, QByteArray(), 0);
    // Queued, so the answer is handled from the event loop and never inside makeRequest. The
    // connection and m_pending are both in place before the request goes out.
    connect(context, &ZemvoProvisionUserContext::signalRequestCompleted, this, &EmailSignUp::stepDone,
            Qt::QueuedConnection);
    m_pending = context;
    if (!ZemvoRuntime::makeRequest(context, false, 0)) {
        delete context;
        // Back to the stage the step was started from: the address for step 1, the code for step
        // 2.
        setStage(step == kSendCodeStep ? EnterAddress : EnterCode, tr("The sign-up could not be started."));
    }
}

void EmailSignUp::stepDone(ZemvoProvisionUserContext *context)
{
    // Releases the context on every way out, the early return included, while the handlers below
    // can still read it.
    const auto release = qScopeGuard([context] { context->deleteLater(); });
    if (context != m_pending)
        return; // cancelled meanwhile
    // Cleared before the handlers run, because they emit changed and a request started from there
    // must keep its own entry.
    m_pending = nullptr;
    if (m_stage == SendingCode)
        codeSent(context);
    else if (m_stage == CheckingCode)
        codeChecked(context);
}

void EmailSignUp::codeSent(ZemvoProvisionUserContext *context)
{
    if (context->apiStatus == 0 && context->result == 1) {
        qCInfo(lcSignIn, "SIGN UP: a verification code was sent to the address.");
        setStage(EnterCode);
        return;
    }
    qCWarning(lcSignIn).noquote() << "SIGN UP: no code was sent, " + context->resultText;
    // Any failure to send ends the attempt, so a sign-up has to enter its password again. The
    // reasons with a text of their own are tried first, then the server's text, then a general
    // one.
    forgetPassword();
    if (context->userExists)
        setStage(EnterAddress, tr("An account with this address exists already. Please sign in instead."));
    else if (m_reset && context->invalidUserName)
        setStage(EnterAddress, tr("No account has this address."));
    else if (context->invalidEmailDomain)
        setStage(EnterAddress, tr("This network does not take addresses of that domain."));
    else
        setStage(EnterAddress, context->resultText.isEmpty() ? tr("The code could not be sent. Please try again.")
                                                             : context->resultText);
}

void EmailSignUp::codeChecked(ZemvoProvisionUserContext *context)
{
    // Success without a transaction ID does not count, since both ways onward need it; such an
    // answer falls through to the last message.
    const QString transaction = context->responseValues.value(QStringLiteral("transactionId")).toString();
    if (context->apiStatus == 0 && context->result == 1 && !transaction.isEmpty() && m_reset) {
        qCInfo(lcSignIn, "SIGN UP: the address is verified; the reset waits for its confirmation.");
        m_transaction = transaction;
        setStage(ConfirmReset);
        return;
    }
    if (context->apiStatus == 0 && context->result == 1 && !transaction.isEmpty()) {
        qCInfo(lcSignIn, "SIGN UP: the address is verified; registering the account.");
        // The stage is set before the signal: a registration that ends while the signal is being
        // handled would otherwise be ignored by registrationEnded.
        setStage(Registering);
        QString password = m_password;
        // The member is wiped before the signal goes out, and the local copy right after the slots
        // called directly have read it.
        forgetPassword();
        emit registrationRequested(m_email, password, transaction);
        password.fill(QChar(0));
        return;
    }
    // A refused code keeps the address and the password, so the user can try again or ask for a
    // new code.
    if (context->wrongCellCode) {
        qCInfo(lcSignIn, "SIGN UP: the code was refused.");
        setStage(EnterCode, tr("That is not the code we sent. Check the e-mail and try again, or send a new code."));
        return;
    }
    qCWarning(lcSignIn).noquote() << "SIGN UP: the code could not be checked, " + context->resultText;
    setStage(EnterCode, context->resultText.isEmpty() ? tr("The code could not be checked. Please try again.")
                                                      : context->resultText);
}

// Emits even when stage and error are the same as before, so a repeated mistake is announced
// again.
void EmailSignUp::setStage(Stage stage, const QString &error)
{
    m_stage = stage;
    m_error = error;
    emit changed();
}

void EmailSignUp::forgetPassword()
{
    // Overwritten first, because clear alone would let go of the buffer with the characters still
    // in it.
    m_password.fill(QChar(0));
    m_password.clear();
}
