#include "ZemvoQmlTypes.h"

#include "NetworkConnectionMonitor.h"
#include "SearchModel.h"
#include "PinnedFileHelper.h"

#include "CoachMarkMgr.h"
#include "AsyncImage.h"
#include "EmailValidator.h"
#include "ScrollRectangle.h"
#include "StandardIconImageProvider.h"
#include "SuperShredderHelper.h"
#include "SwitchState.h"
#include "TransientItem.h"
#include "UnverifiedUsersHelper.h"
#include "ZemvoLoginMode.h"
#include "ZemvoUserStatusAction.h"

#include "CallWindowQmlTypes.h"
#include "ConvModelsRegistration.h"
#include "ConvoMembersEditHelperModel.h"
#include "SortedFilteredUserDirectoryModel.h"
#include "ConvoPillBoxSortFilterProxyModel.h"
#include "DirectoryModelWithMembershipInfo.h"
#include "BlockedUsersViewModel.h"
#include "UserListModel.h"
#include "UsernameValidatorHelper.h"
#include "DString.h"
#include "CustomTimeInput.h"
#include "DocumentHandler.h"
#include "EnvironmentMgr.h"
#include "ZemvoGuardMgr.h"

#include <QAbstractItemModel>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSortFilterProxyModel>

namespace ZemvoQmlTypes {

void registerStartupTypes()
{
    qmlRegisterUncreatableType<QAbstractItemModel>("test", 1, 0, "AbstractItemModel",
                                                   QStringLiteral("Attempted to create AbstractItemModel"));
}

// The rows whose classes exist; the others join as their subsystems arrive.
void registerTypes(QQmlEngine *engine)
{
    static const bool registered = [] {
        qmlRegisterType<ZemvoLoginMode>("ZemvoLoginMode", 1, 0, "ZemvoLoginMode");
        qmlRegisterType<ZemvoUserStatusAction>("ZemvoUserStatusAction", 1, 0, "ZemvoUserStatusAction");
        qmlRegisterType<EmailValidator>("Validators", 1, 0, "EmailValidator");
        qmlRegisterType<AsyncImage>("AsyncImage", 1, 0, "AsyncImage");
        qmlRegisterType<TransientItem>("zemvoapp.widgets", 1, 0, "TransientItem");
        qmlRegisterType<ScrollRectangle>("zemvoapp.widgets", 1, 0, "ScrollRectangle");
        qmlRegisterType<SwitchState>("zemvoapp.widgets", 1, 0, "SwitchState");
        qmlRegisterType<DocumentHandler>("zemvoapp.widgets", 1, 0, "DocumentHandler");
        qmlRegisterType<CustomTimeInput>("zemvoapp.widgets", 1, 0, "CustomTimeInput");
        qmlRegisterType<QSortFilterProxyModel>("zemvoapp.interfaces", 1, 0, "QSortFilterProxyModel");
        qmlRegisterUncreatableType<EnvironmentMgr>("zemvoapp.interfaces", 1, 0, "EnvironmentMgr",
                                                   QLatin1String(kNotInstantiable));
        qmlRegisterUncreatableType<ZemvoCore::ZemvoGuardMgr>("zemvoapp.interfaces", 1, 0, "GuardMgr",
                                                             QLatin1String(kNotInstantiable));
        qmlRegisterUncreatableType<CoachMarkMgr>("zemvoapp.interfaces", 1, 0, "CoachMark", QLatin1String(kEnumType));
        qmlRegisterUncreatableType<SearchModel>("zemvoapp.interfaces", 1, 0, "SearchModel", QLatin1String(kEnumType));
        qmlRegisterUncreatableType<PinnedFileHelper>("zemvoapp.interfaces", 1, 0, "PinnedFileHelper",
                                                     QLatin1String(kEnumType));
        qmlRegisterUncreatableType<NetworkConnectionMonitor>("zemvoapp.interfaces", 1, 0, "NetworkConnectionMonitor",
                                                             QLatin1String(kEnumType));
        qmlRegisterUncreatableType<SuperShredderHelper>("zemvoapp.interfaces", 1, 0, "SuperShredderHelper",
                                                        QLatin1String(kEnumType));
        qmlRegisterUncreatableType<UnverifiedUsersHelper>("zemvoapp.interfaces", 1, 0, "UnverifiedUsersHelper",
                                                          QLatin1String(kEnumType));
        qmlRegisterUncreatableType<UserItem>("zemvoapp.interfaces", 1, 0, "UserItem", QLatin1String(kEnumType));
        qmlRegisterUncreatableType<UserListModel>("zemvoapp.interfaces", 1, 0, "UserListModel",
                                                  QLatin1String(kEnumType));
        qmlRegisterUncreatableType<UsernameValidatorHelper>("zemvoapp.interfaces", 1, 0, "UsernameValidatorHelper",
                                                            QLatin1String(kEnumType));
        registerConvModelsQmlTypes();
        qmlRegisterType<ConvoMembersEditHelperModel>("zemvoapp.models", 1, 0, "ConvoMembersEditHelperModel");
        qmlRegisterType<SortedFilteredUserDirectoryModel>("zemvoapp.models", 1, 0, "SortedDirectoryModel");
        qmlRegisterType<ConvoPillBoxSortFilterProxyModel>("zemvoapp.models", 1, 0, "ConvoPillBoxModel");
        qmlRegisterType<DirectoryModelWithMembershipInfo>("zemvoapp.models", 1, 0, "DirectoryModelWithMembershipInfo");
        qmlRegisterType<BlockedUsersViewModel>("zemvoapp.models", 1, 0, "BlockedUsersViewModel");
        qmlRegisterUncreatableType<ConvoPillBoxSortFilterProxyModel>("zemvoapp.interfaces", 1, 0,
                                                                     "ConvoPillBoxSortFilterProxyModel",
                                                                     QLatin1String(kEnumType));
        registerCallWindowQmlTypes();
        qmlRegisterRevision<QQuickWindow, 2>("zemvoapp.widgets", 1, 0);
        // A value type for queued signals and QVariants; a typedef when the
        // name is registered already.
        registerDStringMetaType();
        return true;
    }();
    Q_UNUSED(registered);
    engine->addImageProvider(QStringLiteral("standardiconprovider"), new StandardIconImageProvider);
}

} // namespace ZemvoQmlTypes
