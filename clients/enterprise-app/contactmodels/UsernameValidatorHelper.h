#pragma once

#include <QObject>
#include <QString>

class UserListModel;
class ZemvoUserValidateSearch;
namespace ZemvoCore {
class ZemvoUser;
}

// Turns a typed user name into a user the signed-in user can message:
// known here it needs nothing (an inactive one gets its status asked
// again); otherwise the server is asked, and a user it finds joins the
// local user list and contacts. The answers name the user in lower case.
// GUI thread; every request is released once answered.
class UsernameValidatorHelper : public QObject
{
    Q_OBJECT
public:
    explicit UsernameValidatorHelper(QObject *parent = nullptr);

    Q_INVOKABLE void checkUser(const QString &inputusername);
    // Searches the server directory for a text of three characters or
    // more (lower-cased); an empty text drops the last results from the
    // directory model.
    Q_INVOKABLE void directorySearch(QString inputsearch);
    void setDirectoryModel(UserListModel *directory) { m_directory = directory; }

signals:
    // The server found the user and it was added to the user list.
    void userAdded(ZemvoCore::ZemvoUser *user);
    // No such user, or the search failed.
    void userNotFound(QString username);
    // The server knows the name, but the user's app must be upgraded first.
    void userNotMigrated(QString username);

private:
    UserListModel *m_directory = nullptr;
    void onSearchCompleted(ZemvoUserValidateSearch *context, const QString &name);
};
