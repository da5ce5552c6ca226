/*
 * Makes the conversation models known to QML and to Qt's meta-type system in a single function.
 * The QML types are all uncreatable: QML can name them and read their enums, while the instances
 * come from C++. The meta-type registrations let pointers and enum values be looked up by name and
 * carried in a QVariant.
 */
#include "ConvModelsRegistration.h"

#include "ConvoItem.h"
#include "ConvoModel.h"
#include "ConvoModelMgr.h"
#include "ConvoNotifyMsg.h"
#include "MessageItem.h"
#include "MessageModel.h"
#include "TableWidgetModel.h"

#include "ZemvoMessage.h"
#include "ZemvoReactionItem.h"

#include <QQmlEngine>

void registerConvModelsQmlTypes()
{
    // These texts are the error QML reports when a document tries to create one of the types.
    static const QString notInstantiable = QStringLiteral("This type is not instantiable");
    static const QString enumType = QStringLiteral("Not creatable as it is an enum type");
    registerDStringMetaType();
    // The string is the name under which the type is looked up at run time, so it must match the
    // spelling used in signatures, including the namespace where there is one.
    qRegisterMetaType<QSortFilterProxyModel *>("QSortFilterProxyModel*");
    qRegisterMetaType<TableWidgetModel *>("TableWidgetModel*");
    qRegisterMetaType<ZemvoCore::ZemvoMessage *>("ZemvoCore::ZemvoMessage*");
    qmlRegisterUncreatableType<MessageModel>("zemvoapp.interfaces", 1, 0, "MessageModel", notInstantiable);
    qmlRegisterUncreatableType<MessageItem>("zemvoapp.interfaces", 1, 0, "MessageItem", enumType);
    qmlRegisterUncreatableType<ConvoItem>("zemvoapp.interfaces", 1, 0, "ConvoItem", enumType);
    qmlRegisterUncreatableType<ConvoModelMgr>("zemvoapp.interfaces", 1, 0, "ConvoModelMgr", enumType);
    qmlRegisterUncreatableType<ConvoModel>("zemvoapp.interfaces", 1, 0, "ConvoModel", enumType);
    qmlRegisterUncreatableType<ConvoNotifyMsg>("zemvoapp.interfaces", 1, 0, "ConvoNotifyMsg", enumType);
    // The reaction menu reads its enums (reaction types, menu states).
    qmlRegisterUncreatableType<ZemvoCore::ZemvoReactionItem>("zemvoapp.interfaces", 1, 0, "ZemvoReactionItem",
                                                             enumType);
    // The sorted view converts role values to the section type.
    qRegisterMetaType<ConvoItem::ConvoSectionType>("ConvoItem::ConvoSectionType");
}
