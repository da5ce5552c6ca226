// The log labels of request kinds, sync modes, socket states and login
// states.
#include "ZemvoRequestContext.h"

#include <QCoreApplication>

namespace {
const char *const kRequestTypes[] = {
    "MESSAGE SEND", "MESSAGE CHECK", "MESSAGE DOWNLOAD", "USER LOGIN", "USER VALIDATION SEARCH",
    "USER VALIDATION UPDATE", "USER KEY UPDATE", "USER PROFILE SET", "USER PROFILE GET", "CONVO BACKUP",
    "CONVO RESTORE", "CONTACT BACKUP", "CONTACT RESTORE", "USER PROPERTY SET SYNC", "USER PROPERTY SET PRIVACY",
    "TERMINATE ACCOUNT", "LINK EXTERNAL ID", "VERIFY EXTERNAL ID", "SKIP EXTERNAL ID", "ACCOUNT INFO GET",
    "INIT CALL", "SYNC MSG STATE", "WHITE LIST SET", "WHITE LIST GET", "DEVICE SUSPEND",
    "VERIFICATION DATA SET", "VERIFICATION DATA GET", "CONTACT VALIDATE", "REGISTER USER", "REGISTER CHECK",
    "REGISTER CHECK GET SALT", "DIRECTORY GET", "INVITE USERS", "PROVISION USER", "NETWORK INFO GET",
    "NETWORK INVITES GET", "NETWORK JOIN", "NETWORK REFUSE", "CHANGE PASSWORD", "ROTATE KEY",
    "DATABASE LOAD", "DATABASE BACKUP", "DATABASE CACHE MESSAGES", "CONTACT CREATE", "NOTNOW VERIFICATION",
    "GET QR CODE", "CONFIRM 2FA", "DIRECTORY SEARCH", "MIGRATE TO 117", "OIDC DISCOVERY",
    "OIDC GET INFO", "OIDC PROVISION USER", "OIDC LOGOUT", "OIDC REAUTH", "REG CREATE ACCOUNT",
    "REG RESET ACCOUNT", "REG GET SALT", "REG ACCOUNT AUTH", "REG LEGACY MIGRATION", "REG ADD DEVICE",
    "REQUEST NEW DEVICE", "PUSH NEW DEVICE", "GET USER STATUS", "GET NETWORK CONFIG", "GET_QUICK_RESPONSES",
    "SERVER CHECK", "GET BOT DIRECTORY", "ZOA PROXY START", "USER EXISTS", "USER NEW",
    "USER VERIFY", "USER INVITE", "DIRECTORY INDEX", "ADMIN-CONSOLE GET TOKEN", "IS EMAIL VERIFIED",
    "ATO UPDATE", "LINK METADATA COLLECTOR", "AUTO UPDATE CHECK", "CALL STATUS", "GET ENTERPRISE CONFIG"};
constexpr int kRequestTypeCount = int(sizeof(kRequestTypes) / sizeof(kRequestTypes[0]));
static_assert(kRequestTypeCount == 80, "80 request kinds, numbered from 1");

const char *const kSyncModes[] = {"ON NORMAL", "ON LOGIN", "ON LOGIN SYNC START", "ON LOGIN SYNC END",
                                  "ON WAKE", "ON RECOVERY", "ON FLUSH WITH ACK", "ON FLUSH NO ACK",
                                  "ON SENDER VALIDATION"};
const char *const kSocketStates[] = {"Connecting", "Connected", "Disconnected", "Session Opened",
                                     "Session Closed", "Session Error"};
}

QString ZemvoRequestContext::requestTypeName(int type)
{
    return type >= 1 && type <= kRequestTypeCount ? QString::fromLatin1(kRequestTypes[type - 1])
                                                  : QStringLiteral("Unknown");
}

QString ZemvoRequestContext::syncModeName(int mode)
{
    if (mode >= 0 && mode <= 8)
        return QString::fromLatin1(kSyncModes[mode]);
    return mode == 10 ? QStringLiteral("NOT AVAILABLE") : QStringLiteral("Unknown");
}

QString ZemvoRequestContext::socketStateName(int state)
{
    return state >= 1 && state <= 6 ? QString::fromLatin1(kSocketStates[state - 1]) : QStringLiteral("Unknown");
}

QString ZemvoRequestContext::loginStateName(int state)
{
    switch (state) {
    case 0: return tr("Uninitialized");
    case 1: return tr("Logged In");
    case 2: return tr("Logged Out");
    }
    return tr("Unknown");
}
