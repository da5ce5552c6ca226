// The log labels of request kinds, sync modes, socket states and login
// states.
#include "ZemvoRequestContext.h"

#include <QCoreApplication>

namespace {
const char *const kRequestTypes[] = {
#define ZEMVO_REQUEST_TYPE_LABEL(name, label) label,
    ZEMVO_REQUEST_TYPES(ZEMVO_REQUEST_TYPE_LABEL)
#undef ZEMVO_REQUEST_TYPE_LABEL
};
constexpr int kRequestTypeCount = int(sizeof(kRequestTypes) / sizeof(kRequestTypes[0]));
static_assert(kRequestTypeCount == int(ZemvoRequestType::Count) - 1, "one label per kind, numbered from 1");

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
