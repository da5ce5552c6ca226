#pragma once

#include "UserListModel.h"

#include <QMap>
#include <QMetaObject>

class ZemvoDBObject;
class ZemvoNotifyList;
class ZemvoSearchResult;

namespace ZemvoCore {
class ZemvoUser;
}

// The signed-in account's contact directory: one row per user the store
// knows, following the store's user list, and while a directory search is
// shown one row per person only the server directory knows. A person found
// that way who becomes a known user keeps the row, turned into theirs.
class ZemvoUserDirectoryModel : public UserListModel
{
    Q_OBJECT
    Q_PROPERTY(QString contactSearchQuery READ contactSearchQuery WRITE setContactSearchQuery
                   NOTIFY contactSearchQueryChanged)
public:
    explicit ZemvoUserDirectoryModel(QObject *parent = nullptr);
    ~ZemvoUserDirectoryModel() override;

    // The one the front controller publishes ("directoryModel"), which
    // the member editors and the membership view follow; null before.
    static ZemvoUserDirectoryModel *applicationDirectory();
    static void setApplicationDirectory(ZemvoUserDirectoryModel *directory);

    QString contactSearchQuery() const { return searchText; }
    void setContactSearchQuery(const QString &query);

    // Follows list (the store's user list) from now on, its users first.
    void attachUserList(ZemvoNotifyList *list);
    void detachUserList();
    void updateUser(ZemvoDBObject *item, bool exists);

signals:
    void signalUserChanged(ZemvoCore::ZemvoUser *user);
    void contactSearchQueryChanged();

public slots:
    void slotUserAdded(ZemvoDBObject *item);
    void slotUserChanged(ZemvoDBObject *item);
    void slotUserDeleted(ZemvoDBObject *item);
    void slotSearchItems(QMap<QString, ZemvoSearchResult *> sortedResults);

private:
    void turnIntoUserRow(UserItem *row, ZemvoCore::ZemvoUser *user);

    ZemvoNotifyList *m_userList = nullptr;
    QList<QMetaObject::Connection> m_connections;
};
