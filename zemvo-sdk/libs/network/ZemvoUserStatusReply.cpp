// Reading the status reply of ZemvoGetUserStatusContext into responses and
// user rows.
#include "ZemvoGetUserStatusContext.h"

#include "ZemvoLogger.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoUser.h"
#include "ZemvoUserEnvironment.h"

#include <QDebug>
#include <QJsonArray>

using ZemvoCore::ZemvoUser;

namespace {

const char *const kTextKeys[] = {"uname", "networkId"};
const char *const kFlagKeys[] = {"isActive", "isSuspended", "isNonFederated", "hasNoDevices",
                                 "hasProfileChanged", "isBot", "hasKeyChanged"};

QString text(const QJsonObject &entry, const char *key, const QString &kind)
{
    if (!entry.contains(QLatin1String(key)))
        qCDebug(lcNetwork).noquote() << kind + QStringLiteral(": missing %1 value in response!").arg(QLatin1String(key));
    return entry.value(QLatin1String(key)).toString();
}

bool flag(const QJsonObject &entry, const char *key, const QString &kind)
{
    if (!entry.contains(QLatin1String(key)))
        qCDebug(lcNetwork).noquote() << kind + QStringLiteral(": missing %1 value in response!").arg(QLatin1String(key));
    return entry.value(QLatin1String(key)).toBool();
}

}

bool ZemvoGetUserStatusContext::processResponseJson(QJsonObject &json)
{
    if (!json.value("users").isArray())
        return false;
    const QString kind = kindName();
    const QJsonArray entries = json.value("users").toArray();
    qCDebug(lcNetwork).noquote() << kind + ": Total responses = " + QString::number(entries.size());
    const QString ownNetwork = ZemvoCore::ZemvoUserEnvironment::current().accountNetworkId();
    const qint64 now = clockNow();
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        auto *response = new ZemvoUserStatusResponse;
        response->uname = text(entry, kTextKeys[0], kind);
        response->networkId = text(entry, kTextKeys[1], kind);
        bool flags[7];
        for (int i = 0; i < 7; ++i)
            flags[i] = flag(entry, kFlagKeys[i], kind);
        if (!entry.contains("signingKey"))
            qCDebug(lcNetwork).noquote() << kind + ": missing signingKey value in response!";
        response->signingKey = QByteArray::fromBase64(entry.value("signingKey").toString().toLatin1());
        const qint64 lastActivity = entry.value("lastActivityTime").toVariant().toLongLong();
        const QJsonArray levels = entry.value("securityLevelIds").toArray();
        response->securityLevelId = levels.isEmpty() ? 0 : levels.first().toInt();
        const qint64 idle = qMax<qint64>(0, now - lastActivity);
        ZemvoUser *user = requestedUser(response->uname);
        if (!user) {
            qCDebug(lcNetwork).noquote() << kind + ": Response received for user that was not requested, will be ignored, "
                                         "srvUserIdHash = " + response->uname + ", userId = ";
            delete response;
            continue;
        }
        response->user = user;
        response->isActive = flags[0];
        response->isSuspended = flags[1];
        response->isNonFederated = flags[2];
        response->hasNoDevices = flags[3];
        response->hasProfileChanged = flags[4];
        response->hasKeyChanged = flags[6];
        response->isIdle = idle > 0;
        response->fromServer = true;
        if (user->getNetworkId().isEmpty())
            user->setNetworkId(response->networkId, true);
        user->setBot(flags[5], true);
        user->setIdleTime(idle);
        if (!ownNetwork.isEmpty() && user->getNetworkId() == ownNetwork && user->getNetworkFlag() == 0)
            user->setNetworkFlag(1, true);
        if (!ownNetwork.isEmpty() && user->getNetworkId() == ownNetwork && user->profileTimeStamp == 0)
            response->hasProfileChanged = true;
        const auto bit = [](bool value) { return QString::number(value ? 1 : 0); };
        qCDebug(lcNetwork).noquote() << kind
                                  + QStringLiteral(": User Response Added\n\tusername=%1\n\tunameHash=%2\n\tnetworkID:%3"
                                                   "\n\tisActive:%4\n\tisSuspended:%5\n\tisNonFederated:%6"
                                                   "\n\thasNoDevices:%7\n\thasProfileChanged:%8\n\thasKeyChanged:%9"
                                                   "\n\tisBot:%10\n\tlastActiveTime:%11\n\tsecurityLevelId:%12"
                                                   "\n\tidleTime:%13")
                                        .arg(ZemvoLogger::redacted(user->getUserID()), response->uname,
                                             response->networkId, bit(flags[0]), bit(flags[1]), bit(flags[2]),
                                             bit(flags[3]), bit(flags[4]), bit(flags[6]))
                                        .arg(bit(flags[5]), QString::number(lastActivity),
                                             QString::number(response->securityLevelId), QString::number(idle));
        responses.append(response);
        user->setProfileRefreshTime(now);
    }
    return true;
}
