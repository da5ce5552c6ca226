#pragma once

// A QSignalSpy records each emission on the thread that emits it, without a
// lock, while the test thread reads the same list: a spy on an object whose
// signals a worker thread emits races and can crash the test. This spy takes
// the emissions queued to its own thread instead, so only the test thread
// ever touches the list; wait() still returns at the first one.
//
// The signal's argument types must be registered metatypes (they are when
// the program already queues that signal anywhere).

#include <QMetaMethod>
#include <QSignalSpy>

class QueuedSignalSpy : public QSignalSpy
{
public:
    template <typename Func>
    QueuedSignalSpy(const typename QtPrivate::FunctionPointer<Func>::Object *sender, Func signal)
        : QSignalSpy(sender, signal)
    {
        requeue(sender, QMetaMethod::fromSignal(signal).methodIndex());
    }

    QueuedSignalSpy(const QObject *sender, const char *signal) : QSignalSpy(sender, signal)
    {
        if (sender && signal && signal[0] == '0' + QSIGNAL_CODE)
            requeue(sender, sender->metaObject()->indexOfSignal(
                                QMetaObject::normalizedSignature(signal + 1).constData()));
    }

private:
    // QSignalSpy records through the first method index past QObject's own
    // (its one hand-written slot); the direct connection it made to it is
    // replaced by a queued one. A signal that cannot be queued ends the test
    // run at once rather than leaving a spy that never records.
    void requeue(const QObject *sender, int signalIndex)
    {
        if (!isValid() || signalIndex < 0)
            return;
        const QMetaMethod signal = sender->metaObject()->method(signalIndex);
        for (int i = 0; i < signal.parameterCount(); ++i) {
            if (signal.parameterType(i) == QMetaType::UnknownType)
                qFatal("QueuedSignalSpy: %s cannot be queued (argument %d is no registered type)",
                       signal.methodSignature().constData(), i);
        }
        const int recorder = QObject::staticMetaObject.methodCount();
        if (!QMetaObject::disconnect(sender, signalIndex, this, recorder)
            || !QMetaObject::connect(sender, signalIndex, this, recorder, Qt::QueuedConnection, nullptr))
            qFatal("QueuedSignalSpy: could not queue %s", signal.methodSignature().constData());
    }
};
