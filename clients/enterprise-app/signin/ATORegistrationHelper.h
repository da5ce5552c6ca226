#pragma once

// Account takeover: a new device of an account that asks for a code shown
// on one of its other devices. The helper keeps the registration that
// stopped for the code until the user enters it (the controller sends that
// same registration again with the code), and on a device of the account
// it shows the code another device asks for. GUI thread only.

#include <QObject>
#include <QPointer>
#include <QString>

class ZemvoRegisterUserContext;

class ATORegistrationHelper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool deviceAddAlertVisible READ deviceAddAlertVisible NOTIFY deviceAddAlertChanged)
    Q_PROPERTY(QString deviceAddCode READ deviceAddCode NOTIFY deviceAddAlertChanged)
    Q_PROPERTY(QString addingDeviceType READ addingDeviceType NOTIFY deviceAddAlertChanged)
public:
    explicit ATORegistrationHelper(QObject *parent = nullptr);
    ~ATORegistrationHelper() override;

    // The registration waiting for a code; the helper owns it until it is
    // taken back or replaced.
    ZemvoRegisterUserContext *pendingRegistration() const;
    void setPendingRegistration(ZemvoRegisterUserContext *context);
    ZemvoRegisterUserContext *takePendingRegistration();
    // The pending request's user ID hash and device id; empty without one.
    QString userIdHash() const;
    QString deviceId() const;

    bool deviceAddAlertVisible() const { return m_alertVisible; }
    QString deviceAddCode() const { return m_code; }
    QString addingDeviceType() const { return m_deviceType; }
    // "123456" reads as "123 456": groups of three from the left.
    static QString spacedCode(const QString &code);

public slots:
    void slotAtoDeviceAdd(bool show, QString code, QString addingDeviceType);

signals:
    // The code sent with the pending registration was refused; it waits
    // for another one.
    void invalidAtoCode();
    void deviceAddAlertChanged();
    void showAtoTrayMessage(QString message);

private:
    QPointer<ZemvoRegisterUserContext> m_pending;
    bool m_alertVisible = false;
    QString m_code;
    QString m_deviceType;
};
