#pragma once

#include "ZemvoSendContext.h"

#include <QObject>
#include <QThread>

#include <atomic>

// Notes the thread a send's completion is emitted on. The creator may
// delete the context as soon as it is told, so that must be the context's
// own thread and never a worker still inside the emission.
class SendCompletionThread
{
public:
    explicit SendCompletionThread(ZemvoSendContext *context)
    {
        // Direct: the slot runs on the emitting thread. The guard ends the
        // connection with this object.
        QObject::connect(context, &ZemvoSendContext::signalRequestCompleted, &m_guard,
                         [this] { m_thread.store(QThread::currentThread()); }, Qt::DirectConnection);
    }

    QThread *thread() const { return m_thread.load(); }

private:
    QObject m_guard;
    std::atomic<QThread *> m_thread{nullptr};
};
