#pragma once

#include "ZemvoDeviceSyncReport.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

// What the push channel reports with its state (signalState's second
// argument). 4 is not used.
enum SBSessionStatus {
    StatusConnectionLost = 0,
    StatusLoginFailed = 1,
    StatusUserLogout = 2,
    StatusLoggedIn = 3,
    StatusSyncWait = 5,
    StatusSyncResume = 6,
    StatusSyncEnd = 7,
    StatusValidationFailure = 8,
    StatusDisconnected = 9,
};

// A kick's code as it arrived (the kick codes of the frame).
enum SBSessionError {
    KickUnknown = 0,
    KickPasswordChanged = 1,
    KickUserSuspended = 2,
    KickOidcLoginFailed = 3,
    KickOidcNeedMigrate = 4,
    KickAuthTokenMismatch = 5,
    KickDeviceSuspended = 6,
};

enum SBPresenceStatus {
    PresenceUnknown = 0,
    PresenceActive = 1,
    PresenceInactive = 2,
    PresenceDisabled = 3,
};

Q_DECLARE_METATYPE(SBSessionStatus)
Q_DECLARE_METATYPE(SBSessionError)
Q_DECLARE_METATYPE(SBPresenceStatus)
Q_DECLARE_METATYPE(ZemvoDeviceSyncReport)
