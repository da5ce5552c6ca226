#include "ZemvoSwitchboardReadSync.h"

#include "ZemvoConvoDirectory.h"
#include "ZemvoServicesLog.h"

namespace {
const QString kPrefix = QStringLiteral("SWITCHBOARD THREAD: ");

QString receivedLine(const ZemvoDeviceSyncReport &report)
{
    return kPrefix + QStringLiteral("User Device Sync received, [") + report.vgroupID + QStringLiteral(", ")
           + QString::number(report.readTime) + QStringLiteral(", ") + QString::number(report.secs)
           + QStringLiteral(", ") + QString::number(report.microSecs) + QLatin1Char(']');
}
}

ZemvoSwitchboardReadSync::Received ZemvoSwitchboardReadSync::handleDeviceSync(const SwitchboardMessage_DeviceSync &sync)
{
    if (sync.vgroup_size() == 0)
        qCWarning(lcServices, "SWITCHBOARD THREAD: User Device Sync is empty (probably initial Login state sync)");
    Received received;
    for (const auto &group : sync.vgroup()) {
        const ZemvoDeviceSyncReport report{QString::fromStdString(group.vgroup_id()), qint64(group.read_time()),
                                           qint64(group.secs()), int(group.micro_secs())};
        if (m_firstDeviceSync) {
            qCDebug(lcServices).noquote() << receivedLine(report);
            received.deferred.append(new ZemvoDeviceSyncReport(report));
            continue;
        }
        bool known = false;
        ZemvoDeviceSyncReport local;
        const bool applied = report.applyToStore(&known, &local);
        if (!known)
            continue;
        qCDebug(lcServices).noquote() << receivedLine(report);
        if (!applied)
            received.corrections.append(Correction{local, ZemvoCore::getTotalUnreadCount()});
    }
    if (!received.deferred.isEmpty())
        qCDebug(lcServices).noquote() << kPrefix + QStringLiteral("Deferring ") + QString::number(received.deferred.size())
                                             + QStringLiteral(" device sync reports.");
    m_firstDeviceSync = false;
    return received;
}
