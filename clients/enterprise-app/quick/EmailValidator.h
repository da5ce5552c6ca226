#pragma once

// Whether the text a sign-in or invitation field holds is an acceptable
// identity: an e-mail address, or, on a network that signs in with user
// names, a name the network's user-name rule accepts. The QML type
// "EmailValidator" of module "Validators"; the field binds its text to
// `email` and reads `valid`. GUI thread.

#include <QQuickItem>
#include <QString>

class EmailValidator : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(bool forceEmailCheck READ forceEmailCheck WRITE setForceEmailCheck NOTIFY forceEmailCheckChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY validChanged)
public:
    explicit EmailValidator(QQuickItem *parent = nullptr);

    // Takes effect at the next change of the text (invitations always go to
    // an address, whatever the network signs in with).
    bool forceEmailCheck() const { return m_forceEmailCheck; }
    void setForceEmailCheck(bool force) { m_forceEmailCheck = force; }
    QString email() const { return m_email; }
    void setEmail(const QString &email);
    bool valid() const { return m_valid; }

signals:
    void forceEmailCheckChanged();
    void emailChanged();
    void validChanged();
    void userIdModeChanged();

private:
    bool check(const QString &text) const;

    bool m_forceEmailCheck = false;
    QString m_email;
    bool m_valid = false;
};
