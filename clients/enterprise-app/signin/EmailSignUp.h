#pragma once

// A new account created with an e-mail address the person proves: the
// server mails a code to the address, the person types it back, and the
// transaction the server answers with registers the account with the
// person's password on this computer as its first device. The address is
// refused when an account has it already. What the screens show (the stage,
// its notice and its error) is decided here. GUI thread.

#include <QObject>
#include <QPointer>
#include <QString>

class ZemvoProvisionUserContext;

class EmailSignUp : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int stage READ stage NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
public:
    enum Stage { EnterAddress = 0, SendingCode, EnterCode, CheckingCode, Registering };
    Q_ENUM(Stage)

    explicit EmailSignUp(QObject *parent = nullptr);
    ~EmailSignUp() override;

    int stage() const { return m_stage; }
    bool busy() const { return m_stage == SendingCode || m_stage == CheckingCode || m_stage == Registering; }
    QString email() const { return m_email; }
    QString notice() const;
    QString errorText() const { return m_error; }

    // The address and the password chosen for the account (typed twice).
    Q_INVOKABLE void requestCode(const QString &email, const QString &password, const QString &confirmation);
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

private:
    void sendStep(int step, const QString &code);
    void stepDone(ZemvoProvisionUserContext *context);
    void codeSent(ZemvoProvisionUserContext *context);
    void codeChecked(ZemvoProvisionUserContext *context);
    void setStage(Stage stage, const QString &error = QString());
    void forgetPassword();

    Stage m_stage = EnterAddress;
    QString m_email;
    QString m_password;
    QString m_error;
    QPointer<ZemvoProvisionUserContext> m_pending;
};
