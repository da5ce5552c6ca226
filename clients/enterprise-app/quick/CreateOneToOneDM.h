#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <functional>

class ActiveConvoController;
class ZemvoGetUserStatusContext;
class ZemvoRequestContext;
namespace ZemvoCore {
class ZemvoUser;
}

// A bot button that opens a direct conversation with a named user and
// puts a text into its draft. The user is found locally or checked with
// the server; either way it must be the account the button names (its
// server ID hash), and for a user the server found its status must be
// current, before the one-to-one manager creates the conversation. The
// conversation then opens with the button's text appended to its draft,
// once: the request is forgotten after it served. Failures reach the user
// as desktop notices titled "Create Direct Message Error".
//
// One request at a time; a new click replaces an unfinished one, whose
// late answers are then ignored. Created by the front controller; GUI
// thread only.
class CreateOneToOneDM : public QObject
{
    Q_OBJECT
public:
    // Queues a request; false when it could not be queued.
    using RequestQueue = std::function<bool(ZemvoRequestContext *)>;

    // oneToOneMgr: the one-to-one manager (slot createOneToOne(QString,
    // int, int), signal oneToOneCreated(QString)); usernameValidator: the
    // server check of user names (slot checkUser(QString), signals
    // userAdded(ZemvoCore::ZemvoUser*) and userNotFound(QString)), taken
    // over as a child. Both are reached by name. Throws ZemvoException
    // (code -1) when the controller, the validator or the manager is
    // missing. The queue defaults to the runtime's request queue.
    CreateOneToOneDM(ActiveConvoController *convoActivator, QObject *oneToOneMgr, QObject *usernameValidator,
                     QObject *parent = nullptr, RequestQueue queue = {});

    void create1To1ViaButton(const QString &userAlias, const QString &userHash, int ttl, int bor,
                             const QString &msgToDM);

    // The pending request (0: none), for the tests.
    int requestId() const { return m_requestId; }

signals:
    void notifyDesktop(QtMsgType severity, QString msg, QString title = QString(), QString originator = QString());

public slots:
    void slotUserAdded(ZemvoCore::ZemvoUser *user);
    void slotUserNotFound(QString userName);
    void slotOneToOneCreated(QString vgroupID);

private:
    void onStatusCompleted(ZemvoGetUserStatusContext *context);
    void createConvo(const QString &userId);
    void onConvoOpened();
    bool appendToDraft(const QString &vgroupID);
    void clearRequest();
    void notifyFailure(const QString &text);

    ActiveConvoController *m_convoActivator;
    QObject *m_usernameValidator;
    QObject *m_oneToOneMgr;
    RequestQueue m_queue;
    int m_requestId = 0;
    QString m_userAlias;
    QString m_userHash;
    int m_ttl = 0;
    int m_bor = 0;
    QString m_msgToDM;
    ZemvoCore::ZemvoUser *m_user = nullptr;
    QString m_awaitedVGroupId; // created, its list row not there yet
};
