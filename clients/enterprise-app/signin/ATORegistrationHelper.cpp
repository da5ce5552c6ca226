/*
 * Holds at most one registration through a guarded pointer, which turns null if the context is
 * deleted elsewhere, and publishes the device alert as properties. A context comes in through
 * setPendingRegistration and leaves through takePendingRegistration; without one the ID readers
 * return empty strings. slotAtoDeviceAdd stores the alert and signals only a real change.
 */
#include "ATORegistrationHelper.h"

#include "ZemvoRegisterUserContext.h"

ATORegistrationHelper::ATORegistrationHelper(QObject *parent)
    : QObject(parent)
{
}

ATORegistrationHelper::~ATORegistrationHelper()
{
    delete m_pending.data();
}

ZemvoRegisterUserContext *ATORegistrationHelper::pendingRegistration() const
{
    return m_pending;
}

void ATORegistrationHelper::setPendingRegistration(ZemvoRegisterUserContext *context)
{
    // Setting the same context again must not schedule it for deletion while it stays in use.
    if (m_pending == context)
        return;
    if (m_pending)
        m_pending->deleteLater();
    m_pending = context;
}

ZemvoRegisterUserContext *ATORegistrationHelper::takePendingRegistration()
{
    ZemvoRegisterUserContext *context = m_pending;
    // Cleared without deleting, since the caller owns the context from here on.
    m_pending = nullptr;
    return context;
}

QString ATORegistrationHelper::userIdHash() const
{
    return m_pending ? m_pending->serverUserId : QString();
}

QString ATORegistrationHelper::deviceId() const
{
    return m_pending ? m_pending->deviceIdHex : QString();
}

QString ATORegistrationHelper::spacedCode(const QString &code)
{
    QString spaced;
    for (int i = 0; i < code.size(); ++i) {
        // "1234567" becomes "123 456 7", with no leading blank.
        if (i > 0 && i % 3 == 0)
            spaced += QLatin1Char(' ');
        spaced += code.at(i);
    }
    return spaced;
}

void ATORegistrationHelper::slotAtoDeviceAdd(bool show, QString code, QString addingDeviceType)
{
    const QString spaced = show ? spacedCode(code) : QString();
    if (m_alertVisible == show && m_code == spaced && m_deviceType == addingDeviceType)
        return;
    m_alertVisible = show;
    m_code = spaced;
    m_deviceType = addingDeviceType;
    emit deviceAddAlertChanged();
}
