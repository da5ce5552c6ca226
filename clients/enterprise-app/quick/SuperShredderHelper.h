#pragma once

#include <QObject>
#include <QPointer>

#include "EnvironmentMgr.h"
#include "ZemvoShredderService.h"

// The secure shredder's settings page: starts and stops a run that
// overwrites the free space, and follows its progress and end. A run that
// completes while the page is hidden announces itself (shredderCompleted);
// one that completes while it shows is reset when the page closes. When the
// network withdraws the permission to shred by hand, the helper resets.
class SuperShredderHelper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int percentComplete READ percentComplete NOTIFY percentCompleteChanged)
    Q_PROPERTY(ShredderStatus shredderStatus READ shredderStatus NOTIFY shredderStatusChanged)
    Q_PROPERTY(bool settingsWindowVisible READ settingsWindowVisible WRITE setSettingsWindowVisible NOTIFY
                   settingsWindowVisibleChanged)
public:
    enum ShredderStatus { Idle = 0, Running = 1, Complete = 2, Error = 3, Canceled = 4 };
    Q_ENUM(ShredderStatus)

    // The runtime's shredder service and environment (either may be null).
    explicit SuperShredderHelper(QObject *parent = nullptr);
    SuperShredderHelper(ZemvoShredderService *service, EnvironmentMgr *environment, QObject *parent);
    ~SuperShredderHelper() override;

    int percentComplete() const { return m_percentComplete; }
    ShredderStatus shredderStatus() const { return m_status; }
    bool settingsWindowVisible() const { return m_settingsWindowVisible; }
    void setSettingsWindowVisible(bool visible);

    Q_INVOKABLE void startShredder();
    Q_INVOKABLE void stopShredder();
    // Back to idle with nothing running (at logout and when the permission
    // is withdrawn).
    void reset();

signals:
    void percentCompleteChanged();
    void shredderStatusChanged();
    void shredderCompleted();
    void settingsWindowVisibleChanged();

public slots:
    void setPercentComplete(int percent);
    void setShredderStatus(ShredderStatus status);
    void shredCompletedSlot();
    void shredCanceledSlot();

private:
    void permissionChanged();

    QPointer<ZemvoShredderService> m_service;
    QPointer<EnvironmentMgr> m_environment;
    int m_percentComplete = 0;
    ShredderStatus m_status = Idle;
    bool m_settingsWindowVisible = false;
};
