#pragma once

// A new account created with an e-mail address the person proves: the
// server mails a code to the address, the person types it back, and the
// transaction the server answers with registers the account with the
// person's password on this computer as its first device. The address is
// refused when an account has it already. A person who lost their account
// resets it the same way: the code proves the account's address, they
// confirm, and the account starts again with new keys on this computer
// (its conversations and other devices are gone). What the screens show
// (the stage, its notice and its error) is decided here. GUI thread.

#include <QObject>
#include <QPointer>
#include <QString>

class ProvisionedAccount;
class ZemvoProvisionUserContext;

class EmailSignUp : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int stage READ stage NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool resetting READ resetting NOTIFY changed)
public:
    enum Stage { EnterAddress = 0, SendingCode, EnterCode, CheckingCode, Registering, ConfirmReset };
    Q_ENUM(Stage)

    explicit EmailSignUp(QObject *parent = nullptr);
    ~EmailSignUp() override;

    int stage() const { return m_stage; }
    bool busy() const { return m_stage == SendingCode || m_stage == CheckingCode || m_stage == Registering; }
    QString email() const { return m_email; }
    QString notice() const;
    QString errorText() const { return m_error; }
    bool resetting() const { return m_reset; }

    // The address and the password chosen for the account (typed twice).
    Q_INVOKABLE void requestCode(const QString &email, const QString &password, const QString &confirmation);
    // The account of the address is to be reset: no password, the keys
    // this computer makes.
    Q_INVOKABLE void requestReset(const QString &email);
    // The person agreed to lose the account's data: reset it.
    Q_INVOKABLE void confirmReset();
    Q_INVOKABLE void resendCode();
    // Blanks between the code's digits are ignored.
    Q_INVOKABLE void submitCode(const QString &code);
    // Back to the address: the password is forgotten.
    Q_INVOKABLE void cancel();

    // How the registration it asked for ended; a failure returns to the
    // address, the reason shown by the registration's own error box.
    void registrationEnded(bool succeeded);

signals:
    void changed();
    // The address is proven: register the account (the password is the
    // receiver's to forget once used).
    void registrationRequested(const QString &email, const QString &password, const QString &transactionId);
    // The account was reset with this computer as its only device: sign in.
    void accountReset(const QString &email);

private:
    void sendStep(int step, const QString &code);
    void stepDone(ZemvoProvisionUserContext *context);
    void codeSent(ZemvoProvisionUserContext *context);
    void codeChecked(ZemvoProvisionUserContext *context);
    void resetDone(bool succeeded, const QString &text);
    void setStage(Stage stage, const QString &error = QString());
    bool checkAddress(const QString &address);
    void forgetPassword();

    Stage m_stage = EnterAddress;
    QString m_email;
    QString m_password;
    QString m_error;
    bool m_reset = false;
    QString m_transaction;
    QPointer<ZemvoProvisionUserContext> m_pending;
};
