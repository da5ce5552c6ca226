/*
 * Keeps two replaceable callbacks behind one mutex and calls the chosen one to turn a message into
 * display text. The setters swap a callback under the lock; the getters share textOf(), which
 * copies it under the lock and calls the copy.
 */
#include "ZemvoDerivedTexts.h"

#include <QMutex>

namespace ZemvoCore {

namespace {

struct Sources
{
    QMutex mutex;
    ZemvoDerivedTexts::Source control;
    ZemvoDerivedTexts::Source call;
};

Sources &sources()
{
    // Built on first use, so a setter may run even while other static objects are being built.
    static Sources s;
    return s;
}

// Called outside the lock: a source may parse other bodies.
QString textOf(ZemvoDerivedTexts::Source Sources::*which, ZemvoMessage *message)
{
    ZemvoDerivedTexts::Source source;
    {
        QMutexLocker locker(&sources().mutex);
        source = sources().*which;
    }
    // A null message never reaches a source; it gives an empty text.
    return source && message ? source(message) : QString();
}

} // namespace

void ZemvoDerivedTexts::setControlText(Source source)
{
    QMutexLocker locker(&sources().mutex);
    sources().control = std::move(source);
}

void ZemvoDerivedTexts::setCallText(Source source)
{
    QMutexLocker locker(&sources().mutex);
    sources().call = std::move(source);
}

QString ZemvoDerivedTexts::controlText(ZemvoMessage *message)
{
    return textOf(&Sources::control, message);
}

QString ZemvoDerivedTexts::callText(ZemvoMessage *message)
{
    return textOf(&Sources::call, message);
}

} // namespace ZemvoCore
