#pragma once

#include "ZemvoBackoffPolicy.h"

#include "Switchboard.pb.h"

#include <QObject>
#include <QString>

#include <memory>

class ZemvoSwitchboardService;

// What the server tells the device about its account, each frame on its
// own: a kick, new user settings, a contact backup to restore, another
// device being added (its verification), a changed network. Each is logged
// and announced through the service's signals; none keeps a state from
// one frame to the next (the read states do, ZemvoSwitchboardReadSync).
// Owned by the channel's worker and moved to its thread with it: the
// network-info request's completion comes back to that thread.
class ZemvoSwitchboardAccountEvents : public QObject
{
    Q_OBJECT
public:
    // The settings' re-login delay is drawn from the back-off policy.
    ZemvoSwitchboardAccountEvents(ZemvoSwitchboardService *service, std::shared_ptr<const ZemvoBackoffPolicy> backoff);

    static QString kickReason(int code);
    // The added device's type by its number; empty when absent or unknown.
    static QString deviceTypeName(bool present, int type);

    void handleKickUser(const SwitchboardMessage_KickUser &kick);
    void handleNewSettings(const SwitchboardMessage_NewSettings &settings);
    void handleContactBackup(const SwitchboardMessage_ContactBackup &backup);
    void handleDeviceVerification(const SwitchboardMessage_DeviceAddVerification &verification);
    // Asks the task worker for the network's information; a success is
    // announced.
    void handleNetworkUpdate();

private:
    ZemvoSwitchboardService *const service;
    const std::shared_ptr<const ZemvoBackoffPolicy> backoff;
};
