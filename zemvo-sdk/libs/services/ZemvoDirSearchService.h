#pragma once

#include <QReadWriteLock>

#include <QObject>
#include <QString>
#include <QThread>

class ZemvoDirSearchThread;
class ZemvoTaskService;

// The directory search: its worker and engine on their own thread, reached
// by queued commands. Results reach the screens as the user list's
// searchItems.
class ZemvoDirSearchService : public QObject
{
    Q_OBJECT
public:
    enum DirSearchCommand { Search = 1, Cancel = 2 };
    Q_ENUM(DirSearchCommand)
    enum { Uninitialised = 0, Started = 1, ShutDown = 5 };

    explicit ZemvoDirSearchService(ZemvoTaskService *taskService, QObject *parent = nullptr);
    ~ZemvoDirSearchService() override;

    // GUI thread. False, doing nothing, in the MESSENGER edition or without
    // a worker.
    bool sendCommand(int command, const QString &arg);
    int state() const;

signals:
    void signalCommand(ZemvoDirSearchService::DirSearchCommand command, QString guid);

private:
    mutable QReadWriteLock m_lock{QReadWriteLock::Recursive};
    int m_state = Uninitialised;
    QThread m_thread;
    ZemvoDirSearchThread *m_worker = nullptr;
};
