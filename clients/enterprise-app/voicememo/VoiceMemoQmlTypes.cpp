/*
 * Makes the voice memo types known to QML once, however often it is called: the static's
 * initialiser runs on the first call alone.
 */
#include "VoiceMemoQmlTypes.h"

#include "VoiceMemoPlayback.h"
#include "VoiceMemoRecorder.h"

#include <QQmlEngine>

void registerVoiceMemoQmlTypes()
{
    static const bool registered = [] {
        qmlRegisterUncreatableType<VoiceMemoRecorder>("zemvoapp.interfaces", 1, 0, "VoiceMemoRecorder",
                                                      QStringLiteral("This type is not instantiable"));
        qmlRegisterType<VoiceMemoPlayback>("VoiceMemoPlayback", 1, 0, "VoiceMemoPlayback");
        return true;
    }();
    Q_UNUSED(registered)
}
