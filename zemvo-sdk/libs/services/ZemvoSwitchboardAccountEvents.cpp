/*
 * Turns the server's account frames into log lines and signals of the service, decoding each
 * payload on the way. Settings are applied to the environment and the guard before they are
 * announced, and a contact backup goes straight into a restore. The network update is the one
 * asynchronous path: a request context travels through the task service, and its completion
 * handler announces the result and disposes of it. The handlers share only the service pointer and
 * the back-off policy.
 */
#include "ZemvoSwitchboardAccountEvents.h"

#include "EnvironmentMgr.h"
#include "ZemvoAPICodeStrings.h"
#include "ZemvoContactRestoreContext.h"
#include "ZemvoGuardMgr.h"
#include "ZemvoLogger.h"
#include "ZemvoNetworkInfoGetContext.h"
#include "ZemvoServicesLog.h"
#include "ZemvoSwitchboardService.h"
#include "ZemvoTaskService.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <utility>

namespace {
const QString kPrefix = QStringLiteral("SWITCHBOARD THREAD: ");
}

ZemvoSwitchboardAccountEvents::ZemvoSwitchboardAccountEvents(ZemvoSwitchboardService *owner,
                                                             std::shared_ptr<const ZemvoBackoffPolicy> policy)
    : service(owner)
    , backoff(std::move(policy))
{
}

// The reasons are translated under the channel worker's name, as the
// translations carry them.
QString ZemvoSwitchboardAccountEvents::kickReason(int code)
{
    // Codes 3 and 5 give the same text, so the reason cannot be mapped back to its code;
    // handleKickUser sends both. A code outside 1 to 6, such as 0, falls through to the unknown
    // reason.
    switch (code) {
    case 1: return QCoreApplication::translate("ZemvoSwitchboardThread", "Password Changed.");
    case 2: return QCoreApplication::translate("ZemvoSwitchboardThread", "User Suspended.");
    case 3: return QCoreApplication::translate("ZemvoSwitchboardThread", "SSO Reauthentication Required.");
    case 4: return QCoreApplication::translate("ZemvoSwitchboardThread", "SSO Migration Required.");
    case 5: return QCoreApplication::translate("ZemvoSwitchboardThread", "SSO Reauthentication Required.");
    case 6: return QCoreApplication::translate("ZemvoSwitchboardThread", "Device Suspended.");
    }
    return QCoreApplication::translate("ZemvoSwitchboardThread", "Unknown reason or error.");
}

QString ZemvoSwitchboardAccountEvents::deviceTypeName(bool present, int type)
{
    // An unset protobuf number reads as its default, normally 0, which the switch would name
    // iPhone; presence therefore has to be passed in separately.
    if (!present)
        return QString();
    switch (type) {
    case 0: return QStringLiteral("iPhone");
    case 1: return QStringLiteral("Andoid");
    case 2: return QStringLiteral("macOS");
    case 3: return QStringLiteral("Linux");
    case 4: return QStringLiteral("Windows");
    }
    return QString();
}

void ZemvoSwitchboardAccountEvents::handleKickUser(const SwitchboardMessage_KickUser &kick)
{
    const int code = int(kick.code());
    qCInfo(lcServices).noquote() << kPrefix + QStringLiteral("Admin User Kick. Code = ") + QString::number(code);
    emit service->signalAdminUserSuspend(SBSessionError(code), kickReason(code));
}

void ZemvoSwitchboardAccountEvents::handleNewSettings(const SwitchboardMessage_NewSettings &settings)
{
    // With the abort option one illegal character yields an empty array instead of being skipped.
    // The empty array then fails the JSON parse, so damaged base64 ends in the warning below and
    // no half-decoded settings are applied.
    const QByteArray decoded = QByteArray::fromBase64(QByteArray::fromStdString(settings.settings()),
                                                      QByteArray::AbortOnBase64DecodingErrors);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(decoded, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        // A JSON array such as [1] parses without an error but is no object, so errorString would
        // have nothing to report and the reason is given here.
        const QString why = error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not an object");
        qCWarning(lcServices).noquote() << kPrefix + QStringLiteral("Json Parsing Error (User Settings), ") + why
                                               + QStringLiteral(", Array = ")
                                               + ZemvoLogger::redacted(QString::fromUtf8(decoded));
        return;
    }
    qCInfo(lcServices, "SWITCHBOARD THREAD: User settings update to environment.");
    // Both receivers are optional and are updated before the signal goes out, so a directly
    // connected slot already finds the new settings in place. The signal is emitted even when
    // neither exists.
    if (EnvironmentMgr *environment = EnvironmentMgr::instance())
        environment->applyUserSettings(document.object(), true);
    if (ZemvoCore::ZemvoGuardMgr *guard = ZemvoCore::ZemvoGuardMgr::installed())
        guard->updateFromSwitchboard(document.object());
    const int delay = backoff->recoverySeconds(7);
    emit service->signalAdminSettingsUpdate(uint(delay));
}

void ZemvoSwitchboardAccountEvents::handleContactBackup(const SwitchboardMessage_ContactBackup &backup)
{
    const QByteArray blob = QByteArray::fromStdString(backup.blob());
    qCInfo(lcServices).noquote() << kPrefix
                                        + (blob.isEmpty() ? QStringLiteral("User Contact Restore (from rest call).")
                                                          : QStringLiteral("User Contact Restore (from data)."));
    // The restore is called for an empty blob too, but its code is then neither logged as a
    // success nor as a failure.
    const int code = restoreContactsFromFrame(blob);
    if (blob.isEmpty())
        return;
    if (code != 0)
        qCWarning(lcServices).noquote() << kPrefix + QStringLiteral("Contact Restore failed. Error = ")
                                                  + ZemvoAPICodeStrings::stringForCode(code, QString());
    else
        qCInfo(lcServices, "SWITCHBOARD THREAD: Contact Restore Succeeded.");
}

void ZemvoSwitchboardAccountEvents::handleDeviceVerification(const SwitchboardMessage_DeviceAddVerification &v)
{
    const QString code = v.has_code() ? QString::fromStdString(v.code()) : QString();
    qCDebug(lcServices, v.has_code() ? "processDeviceVerification CODE:" : "processDeviceVerification NO CODE:");
    // The request is shown only when the server explicitly sends hide_request = false. Both an
    // absent flag and hide_request = true leave show at false.
    bool show = false;
    if (v.has_hide_request()) {
        show = !v.hide_request();
        qCDebug(lcServices, show ? "processDeviceVerification DON'T HIDE:" : "processDeviceVerification HIDE:");
    }
    const QString type = deviceTypeName(v.has_new_device_type(), v.new_device_type());
    if (v.has_new_device_type())
        qCDebug(lcServices).noquote() << QStringLiteral("processDeviceVerification ") + QString::number(v.new_device_type())
                                             + type;
    emit service->signalAtoDeviceAdd(show, code, type);
}

void ZemvoSwitchboardAccountEvents::handleNetworkUpdate()
{
    auto *context = new ZemvoNetworkInfoGetContext(0);
    // Connected before the request is handed over, because completeUnsent below may complete it at
    // once. With this object as the receiver, the handler runs on its thread and is disconnected
    // if it is destroyed first.
    connect(context, &ZemvoNetworkInfoGetContext::signalRequestCompleted, this, [this](ZemvoNetworkInfoGetContext *done) {
        // Success needs both values: a result of 1 with a nonzero apiStatus is still logged as a
        // failure and not announced.
        if (done->result != 1 || done->apiStatus != 0)
            qCWarning(lcServices).noquote() << "Get network info failed:" << done->resultText;
        else
            emit service->signalNetworkInfoUpdate();
        // The context is still emitting its signal here, so it is deleted later from the event
        // loop and not on the spot. This covers success, failure and the unsent case alike.
        done->deleteLater();
    });
    // Without a task worker the request still completes, with the reason.
    ZemvoTaskService *tasks = ZemvoTaskService::instance();
    if (!tasks)
        context->completeUnsent(QStringLiteral("Task Service Not Running."));
    else
        tasks->makeRequest(context, false, 0);
}
