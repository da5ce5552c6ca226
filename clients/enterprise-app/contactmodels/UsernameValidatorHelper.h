#pragma once

#include <QObject>
#include <QString>

class UserListModel;
class ZemvoContactValidateContext;
class ZemvoUserExistsContext;
class ZemvoUserValidateSearch;
namespace ZemvoCore {
class ZemvoUser;
}

// Turns a typed user name (or phone number) into a user the signed-in user
// can message: known here it needs nothing (an inactive one gets its
// status asked again); otherwise the server is asked, and a user it finds
// joins the local user list and contacts. The answers name the user in
// lower case. Also the rules of a new user name, and whether a chosen name
// is taken. GUI thread; every request is released once answered.
class UsernameValidatorHelper : public QObject
{
    Q_OBJECT
public:
    enum Error { USERNAME_NO_ERROR = 0, USERNAME_INVALID_START_CHAR = 1, USERNAME_INVALID_CONTENT = 2 };
    Q_ENUM(Error)

    explicit UsernameValidatorHelper(QObject *parent = nullptr);

    Q_INVOKABLE void checkUser(const QString &inputusername);
    // Searches the server directory for a text of three characters or
    // more (lower-cased); an empty text drops the last results from the
    // directory model.
    Q_INVOKABLE void directorySearch(QString inputsearch);
    // A user name of the general rules: 2 to 128 letters, combining marks
    // and digits, with ".", "-" and "_" inside.
    Q_INVOKABLE bool validMessengerUser(QString username);
    // A new user name: a letter, then letters and digits only.
    Q_INVOKABLE UsernameValidatorHelper::Error checkMessengerUser(QString username);
    // Asks the server whether the name is taken (applyHash: its server
    // hash is sent instead); answers with userExistsSignal or
    // userNoExistsSignal, a failure with nothing.
    Q_INVOKABLE void userExists(QString username, bool applyHash);
    void setDirectoryModel(UserListModel *directory) { m_directory = directory; }

signals:
    // The server found the user and it was added to the user list.
    void userAdded(ZemvoCore::ZemvoUser *user);
    // No such user, or the search failed.
    void userNotFound(QString username);
    // The server knows the name, but the user's app must be upgraded first.
    void userNotMigrated(QString username);
    void userExistsSignal(QString username);
    void userNoExistsSignal(QString username);

private:
    UserListModel *m_directory = nullptr;
    void onSearchCompleted(ZemvoUserValidateSearch *context, const QString &name);
    void onPhoneCompleted(ZemvoContactValidateContext *context, const QString &name);
    void onExistsCompleted(ZemvoUserExistsContext *context, const QString &username);
    void checkPhoneNumber(const QString &phone, const QString &name);
    void addFoundUser(ZemvoCore::ZemvoUser *user, bool activate);
};
