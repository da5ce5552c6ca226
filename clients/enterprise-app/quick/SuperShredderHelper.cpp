/*
 * Turns the shredder service's signals and the page's commands into one progress value and one
 * status. Starting and stopping go through the runtime, while progress, completion and
 * cancellation come back as service signals. The setters announce real changes only. A finished
 * run stays Complete until the page is hidden, and losing the permission puts everything back to
 * Idle.
 */
#include "SuperShredderHelper.h"

#include "ZemvoQuickLog.h"

#include "EnvironmentMgr.h"
#include "ZemvoRuntime.h"
#include "ZemvoShredderService.h"

using ZemvoCore::ZemvoRuntime;

SuperShredderHelper::SuperShredderHelper(QObject *parent)
    : SuperShredderHelper(ZemvoRuntime::getShredderService(), EnvironmentMgr::instance(), parent)
{
}

SuperShredderHelper::SuperShredderHelper(ZemvoShredderService *service, EnvironmentMgr *environment,
                                         QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_environment(environment)
{
    if (service) {
        connect(service, &ZemvoShredderService::signalPercentComplete, this, &SuperShredderHelper::setPercentComplete);
        connect(service, &ZemvoShredderService::signalShredCanceled, this, &SuperShredderHelper::shredCanceledSlot);
        connect(service, &ZemvoShredderService::signalShredCompleted, this, &SuperShredderHelper::shredCompletedSlot);
    }
    if (environment)
        connect(environment, &EnvironmentMgr::signalShredderCanProcessManuallyChanged, this,
                &SuperShredderHelper::permissionChanged);
}

SuperShredderHelper::~SuperShredderHelper()
{
    disconnect(this, nullptr, nullptr, nullptr);
    m_service = nullptr;
}

// Only a run's progress counts: 100 and above belong to its completion,
// negative values are noise.
void SuperShredderHelper::setPercentComplete(int percent)
{
    qCDebug(lcQuick) << "SuperShredderHelper::percentCompleteSlot" << percent;
    // The unsigned cast folds both bounds into one test: -1 becomes 4294967295 and is dropped like
    // 100, while 0 to 99 pass.
    if (percent == m_percentComplete || unsigned(percent) > 99u)
        return;
    m_percentComplete = percent;
    emit percentCompleteChanged();
}

void SuperShredderHelper::setShredderStatus(ShredderStatus status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit shredderStatusChanged();
}

void SuperShredderHelper::startShredder()
{
    // Progress is cleared before the status changes, so Running never shows the figure of the last
    // run.
    setPercentComplete(0);
    setShredderStatus(ZemvoRuntime::startSuperShred() ? Running : Error);
}

void SuperShredderHelper::stopShredder()
{
    setPercentComplete(0);
    // If the runtime refuses the cancel, the status stays as it was.
    if (ZemvoRuntime::cancelSuperShred())
        setShredderStatus(Canceled);
}

void SuperShredderHelper::shredCompletedSlot()
{
    // Written directly because setPercentComplete() ignores 100.
    m_percentComplete = 100;
    emit percentCompleteChanged();
    setShredderStatus(Complete);
    if (!m_settingsWindowVisible)
        emit shredderCompleted();
}

void SuperShredderHelper::shredCanceledSlot()
{
    setPercentComplete(0);
    setShredderStatus(Canceled);
}

void SuperShredderHelper::setSettingsWindowVisible(bool visible)
{
    if (visible != m_settingsWindowVisible) {
        m_settingsWindowVisible = visible;
        emit settingsWindowVisibleChanged();
    }
    // Only a completed run is cleared on closing; a running, failed or cancelled one keeps its
    // status.
    if (!visible && m_status == Complete) {
        setPercentComplete(0);
        setShredderStatus(Idle);
    }
}

void SuperShredderHelper::permissionChanged()
{
    // An environment that no longer exists counts as a withdrawn permission.
    if (m_environment && m_environment->shredderCanProcessManually())
        return;
    reset();
}

void SuperShredderHelper::reset()
{
    setPercentComplete(0);
    setShredderStatus(Idle);
    ZemvoRuntime::cancelSuperShred();
    m_settingsWindowVisible = false;
}
