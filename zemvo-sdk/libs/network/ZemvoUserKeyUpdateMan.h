#pragma once

#include "ZemvoManager.h"

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

class ZemvoTaskService;
class ZemvoUserValidateUpdate;

namespace ZemvoCore {

// A serial queue of user key updates, one per key, run one after another
// in ascending key order. Lives on a thread of its own; its slot runs
// there. The queue owns the updates waiting in it and releases each one
// after it finished.
class ZemvoUserKeyUpdateMan : public QObject, public ZemvoManager
{
    Q_OBJECT
public:
    // Without a task service the process-wide one runs the updates.
    explicit ZemvoUserKeyUpdateMan(ZemvoTaskService *taskService = nullptr);
    ~ZemvoUserKeyUpdateMan() override;

    // Any thread. Takes the update; one still waiting under the same key is
    // replaced and released. Emit runNextItem(nullptr) to start the queue.
    void addPending(const QString &key, ZemvoUserValidateUpdate *request);
    // Releases every update that has not started (the session closes).
    void clearPending();
    int pendingCount() const;

signals:
    void runNextItem(ZemvoUserValidateUpdate *context);

public slots:
    // Releases the finished update, if any, and starts the next one unless
    // one is still running.
    void doRunNextItem(ZemvoUserValidateUpdate *priorRequest);

private:
    ZemvoTaskService *taskService() const;

    mutable QMutex m_mutex; // guards the two members below
    QMap<QString, ZemvoUserValidateUpdate *> m_pending;
    ZemvoUserValidateUpdate *m_running = nullptr;
    ZemvoTaskService *m_taskService;
    QThread m_thread;
};

} // namespace ZemvoCore
