/*
 * Makes the call window's C++ classes known to QML under fixed module names and versions, which
 * the imports in QML must match. Classes needed only for their enums are registered as
 * uncreatable, visual and model classes as creatable.
 */
#include "CallWindowQmlTypes.h"

#include "CallParticipantsModel.h"
#include "CallParticipantsModelItem.h"
#include "ForeignWindowOverlay.h"
#include "FullScreenableWindow.h"
#include "InCallNotificationMgr.h"
#include "NPLVideoWindow.h"
#include "ScreenOverlay.h"
#include "ScreenshareFloatingControls.h"
#include "SortedCallParticipantsModel.h"
#include "YuvVideoItem.h"

#include <QtQml>

void registerCallWindowQmlTypes()
{
    const char *interfaces = "zemvoapp.interfaces";
    const QString enumOnly = QStringLiteral("Not creatable as it is an enum type");
    // QML can read the enums through the type name, while an attempt to create the type fails with
    // the enumOnly text.
    qmlRegisterUncreatableType<CallParticipantsModel>(interfaces, 1, 0, "CallParticipantsModel", enumOnly);
    qmlRegisterUncreatableType<CallParticipantsModelItem>(interfaces, 1, 0, "CallParticipantsModelItem", enumOnly);
    qmlRegisterUncreatableType<SortedCallParticipantsModel>(interfaces, 1, 0, "SortedCallParticipantsModel", enumOnly);
    qmlRegisterUncreatableType<InCallNotificationMgr>(interfaces, 1, 0, "InCallNotificationMgr", enumOnly);
    // Registered a second time on purpose: the interfaces module exposes only its enums, and this
    // entry lets QML create instances.
    qmlRegisterType<SortedCallParticipantsModel>("zemvoapp.models", 1, 0, "SortedCallParticipantsModel");
    qmlRegisterType<NPLVideoWindow>("NPLVideoWindow", 1, 0, "NPLVideoWindow");
    qmlRegisterType<YuvVideoItem>("YuvVideoItem", 1, 0, "YuvVideoItem");
    // Without a name QML cannot create a VideoModel, but it can hold the pointer it gets from the
    // videoModel property.
    qmlRegisterAnonymousType<VideoModel>("NPLVideoWindow", 1);
    qmlRegisterType<ScreenshareFloatingControls>("zemvoapp.widgets", 1, 0, "ScreenshareFloatingControls");
    qmlRegisterType<ScreenOverlay>("zemvoapp.widgets", 1, 0, "ScreenOverlay");
    qmlRegisterType<ForeignWindowOverlay>("zemvoapp.widgets", 1, 0, "ForeignWindowOverlay");
    qmlRegisterType<FullScreenableWindow>("zemvoapp.widgets", 1, 0, "FullScreenableWindow");
    // The window's own calls (requestActivate, visibility) are revisioned
    // members of QWindow: without this QML cannot reach them.
    qmlRegisterRevision<QWindow, 1>("zemvoapp.widgets", 1, 0);
}
