#include "ZemvoAPICodeStrings.h"

#include <zemvocore/ZemvoCore.h>

#include <QMutex>

namespace {

QMutex supportMutex;
QString &supportEmail()
{
    static QString address = QStringLiteral("support@zemvo.com");
    return address;
}

}

ZemvoAPICodeStrings::ZemvoAPICodeStrings()
{
    build();
}

void ZemvoAPICodeStrings::setSupportEmail(const QString &address)
{
    QMutexLocker lock(&supportMutex);
    supportEmail() = address;
}

QString ZemvoAPICodeStrings::stringForCode(int code, const QString &argument)
{
    // Function-local static: C++ initialises it once, thread-safely.
    static const ZemvoAPICodeStrings instance;
    QString text = instance.lookup(code);
    if (!argument.isEmpty() && text.contains(QLatin1String("%1")))
        return text.arg(argument);
    return text;
}

QString ZemvoAPICodeStrings::lookup(int code) const
{
    // Code 6 names what the edition calls its user ids.
    if (code == 6) {
        int product = zemvoProductGetProductType();
        return product == 0 || product == 2 ? m_idExists : m_emailExists;
    }
    return m_texts.value(code, m_defaultText);
}

void ZemvoAPICodeStrings::build()
{
    QString support;
    {
        QMutexLocker lock(&supportMutex);
        support = supportEmail();
    }
    m_idExists = tr("Zemvo ID already exists");
    m_emailExists = tr("Email already exists");
    m_texts.insert(-2, tr("Zemvo status unknown."));
    m_texts.insert(-1, tr("Zemvo status is blob."));
    m_texts.insert(0, tr("Zemvo status OK."));
    m_texts.insert(1, tr("Unexpected Zemvo database error."));
    m_texts.insert(2, tr("%1 is not a valid zemvoID."));
    m_texts.insert(3, tr("Your account has been suspended. If you feel this is in error please contact us by email at ") + support);
    m_texts.insert(4, tr("Your app is currently suspended. \nIf you feel this is in error, please contact ") + support);
    m_texts.insert(5, tr("Device not in the account"));
    m_texts.insert(7, tr("App already exists"));
    m_texts.insert(8, tr("Device ID change detected."));
    m_texts.insert(9, tr("Validation Error"));
    m_texts.insert(10, tr("Your current privacy settings do not allow you to message %1."));
    m_texts.insert(11, tr("%1 is not currently accepting messages from you."));
    m_texts.insert(12, tr("The username you entered does not currently have Sync mode enabled. \nPlease enable it from the Account screen on an existing device."));
    m_texts.insert(13, tr("Either the username or password you entered was invalid."));
    m_texts.insert(14, tr("A maximum amount of attempts has been reached while trying to Sync this Zemvo ID within the last 24 hours.  Please try again after waiting 24 hours.  If you believe this is an error, please contact Zemvo support."));
    m_texts.insert(15, tr("You have previously logged in to Zemvo using an Android device \nwith the tag %1. \nTap \"Continue\" to suspend your old app and continue or tap \"Cancel\"  \nto go back and change the tag you have selected."));
    m_texts.insert(16, tr("Empty user list."));
    m_texts.insert(17, tr("AES Decryption Error."));
    m_texts.insert(18, tr("SIEM Rate Limit."));
    m_texts.insert(19, tr("Device banned"));
    m_texts.insert(20, tr("Cache OK"));
    m_texts.insert(21, tr("Zemvo has detected that your privacy list is out of date \nand is currently being updated. Please retry when the update has completed."));
    m_texts.insert(22, tr("You can't perform a search for your own username."));
    m_texts.insert(23, tr("ECC max keys."));
    m_texts.insert(24, tr("%1 is currently not an active user."));
    m_texts.insert(25, tr("Voice connection error."));
    m_texts.insert(26, tr("Migration error."));
    m_texts.insert(27, tr("No devices for self user."));
    m_texts.insert(28, tr("An unknown error has occured while registering your account.  If you continue to see this message, please contact Zemvo support."));
    m_texts.insert(50, tr("Voice connection error."));
    m_texts.insert(29, tr("Invalid business email domain"));
    m_texts.insert(30, tr("Wrong cell auth code"));
    m_texts.insert(31, tr("attempt to join the specified network is invalid/unauthorized"));
    m_texts.insert(33, tr("Registration Token has expired"));
    m_texts.insert(34, tr("Cannot provision into SCIF network"));
    m_texts.insert(35, tr("Cannot provision into PRO network"));
    m_texts.insert(51, tr("User not migrated"));
    m_texts.insert(52, tr("Two-factor authentication enabled, login requires one-time passcode."));
    m_texts.insert(53, tr("Two-factor authentication already enabled, 2FA configuration request denied."));
    m_texts.insert(54, tr("User Key already set."));
    m_texts.insert(55, tr("SSO Provisioning failed."));
    m_texts.insert(56, tr("SSO Session has expired, please reauthenticate to log back in."));
    m_texts.insert(57, tr("SSO Session tokens are invalid for login, please reauthenticate to log back in."));
    m_texts.insert(58, tr("Your Network uses SSO, please enter your Company_ID"));
    m_texts.insert(59, tr("You are active in another Network, please login to your appropriate network."));
    m_texts.insert(61, tr("Please assign another administrator to this network before leaving."));
    m_texts.insert(-33, tr("Automatic verification of %1 key has failed. If this error persists, please contact ") + support);
    m_texts.insert(-34, tr("No verified apps found for %1"));
    m_texts.insert(62, tr("An incorrect verification code was entered"));
    m_texts.insert(63, tr("Device has been reset for previously removed/deleted user acount."));
    m_texts.insert(65, tr("Error - service unreachable 65. Please try again later or contact support if the issue persists."));
    m_texts.insert(1062, tr("There was a problem initializing the database. You must click 'Reset App' below to fix the issue. Please be advised you may experience a loss in data."));
    m_texts.insert(1063, tr("A verification code is required to register"));
    m_texts.insert(2000, tr("Message compose failure, could not create message."));
    m_texts.insert(2001, tr("Server network failure, no connectivity to server."));
    m_texts.insert(2002, tr("Message delivery failure, check your network connection."));
    m_texts.insert(2003, tr("Server upload failure, general server processing error."));
    m_texts.insert(2004, tr("Duplicate upload failure, rejected by server as possible duplicate."));
    m_defaultText = tr("An unknown error has occurred [%1]. \nIf you continue to see this message please contact Zemvo support.");
}
