#pragma once

// Self-provisioning: the sign-up of a user who enrols through the network's
// own provisioning steps. The application controller reads where the
// sign-up stands, holds its sign-in at the identity-connect step until the
// window ends that step, hands the contact-finder step back to it, and
// reports how a registration it started ended. A new account proven with
// an e-mail code is its sign-up too (emailSignUp). On an on-premises
// network the first sign-in of a user enrols them with the network's
// registration token (onPremBegin). GUI thread only.

#include <QObject>
#include <QPointer>

class EmailSignUp;
class ZemvoProvisionUserContext;

class UserSelfProvisioningHelper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int regStatus READ regStatus WRITE setRegStatus NOTIFY regStatusChanged)
    Q_PROPERTY(bool idConnectPending READ idConnectPending NOTIFY idConnectPendingChanged)
    Q_PROPERTY(QObject *emailSignUp READ emailSignUpObject CONSTANT)
public:
    // The steps the controller looks at.
    enum Step { Idle = 0, RestoreStep = 1, ContactFinderStep = 20 };

    explicit UserSelfProvisioningHelper(QObject *parent = nullptr);
    ~UserSelfProvisioningHelper() override;

    int state() const { return m_state; }
    void setState(int state) { m_state = state; }
    bool isFinished() const { return m_finished; }
    void setFinished(bool finished) { m_finished = finished; }

    // How the registration the sign-up started ended: 0 succeeded, 2 failed.
    int regStatus() const { return m_regStatus; }
    void setRegStatus(int status);

    EmailSignUp *emailSignUp() const { return m_emailSignUp; }
    QObject *emailSignUpObject() const;

    // The sign-up asks the user to connect an identity (a phone number)
    // before its sign-in loads the store; the window ends the step, the
    // identity connected or skipped, and the sign-in goes on.
    bool idConnectPending() const { return m_idConnectPending; }
    Q_INVOKABLE void beginIdConnect();
    Q_INVOKABLE void endIdConnect();

    // The sign-in reached the point where the contact finder is asked
    // about; the sign-up goes on with that step itself.
    void contactFinderDisabled();

    // The first sign-in of a user on an on-premises network: the network
    // admits the user name with its token and names the salt and the
    // transaction this device registers with (signalRegisterOnPrem), or
    // refuses (signalOnPremFailed). False when one is running already.
    bool onPremBegin(const QString &username, const QString &password, const QString &networkToken);

signals:
    void regStatusChanged();
    void idConnectPendingChanged();
    // The identity-connect step ended while it was pending.
    void signalIdConnectEnded();
    void signalContactFinderStep();
    // The password is the receiver's to forget once used.
    void signalRegisterOnPrem(const QString &username, const QString &password, const QString &salt,
                              const QString &transactionId, bool newUser);
    void signalOnPremFailed(const QString &text);

private:
    void onPremDone(ZemvoProvisionUserContext *context);
    void forgetOnPrem();

    int m_state = Idle;
    bool m_finished = false;
    int m_regStatus = -1;
    bool m_idConnectPending = false;
    EmailSignUp *m_emailSignUp = nullptr;
    QPointer<ZemvoProvisionUserContext> m_onPrem;
    QString m_onPremUser;
    QString m_onPremPassword;
};
