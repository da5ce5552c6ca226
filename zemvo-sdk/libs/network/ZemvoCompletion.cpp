#include "ZemvoCompletion.h"

#include <QMetaMethod>
#include <QObject>

bool zemvoEmitCompletion(QObject *object, const char *signalName)
{
    if (!object)
        return false;
    const QMetaObject *meta = object->metaObject();
    // Methods of the most derived class come last.
    for (int i = meta->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() != QMetaMethod::Signal || method.name() != signalName
            || method.parameterCount() != 1)
            continue;
        const QByteArray type = method.parameterTypes().at(0);
        return method.invoke(object, Qt::DirectConnection, QGenericArgument(type.constData(), &object));
    }
    return false;
}
