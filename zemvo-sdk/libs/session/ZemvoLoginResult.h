#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

namespace ZemvoCore {

// What the server said about a login, read out of the core library's
// receipt. Defaults are the values when there is no receipt. Owned by the
// caller of parseLoginResult.
struct ZemvoLoginResult
{
    bool loginFlagA = false;
    bool forceUpgrade = false;
    qint32 serverTime = -1;
    bool loginFlagB = false;
    qint32 unlockState = 0;
    qint32 loginValue = 0;
    QString serverMessage;
    qint32 apiCode = -2;
    qint32 loginValueB = 0;
    bool unlockFailed = false;
    bool deviceSuspended = false;
    qint32 loginValueA = -1;
    QString sessionValueB, sessionValueC, s3ValueA, s3ValueB, s3ValueC, s3ValueD;
    QString s3Region;
    bool suppressServerMessage = false;
    QString sessionValueA;
    qint32 loginValueC = 0;
    QByteArray verifyInfo;
    QString userSettingsJson = QStringLiteral("{}");
    QString directoryServer;
    QString ssoValue;
    bool ssoFlag = false;
    QString ssoBlobA, ssoBlobB;
    bool ssoOption = false;
    qint32 loginValueD = -1;
    bool loginFlagC = false;
    bool isAdmin = false;
    qint32 refreshInterval = 1800;
    qint32 fallbackKeyId = 0;
    QJsonDocument loginJson;
};

} // namespace ZemvoCore
