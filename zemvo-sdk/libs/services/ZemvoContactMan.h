#pragma once

#include "ZemvoContactBackup.h"
#include "ZemvoManager.h"

#include <QList>
#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <optional>

class Contact;
struct ZemvoContactBookEntry;
class ZemvoRequestContext;
class ZemvoTaskService;

namespace ZemvoCore {

class ZemvoAccount;
class ZemvoUser;

// The session's manager of the contact list: whether it changed since the
// last contact backup (kept in step with the account's needsBackup so it
// survives a restart), the backup and restore requests, and the backup
// payload. Lives on its own thread; its slots run there. One per login: the
// creator installs it as the current one and gives it the task service that
// runs its requests and the application clock.
class ZemvoContactMan : public QObject, public ZemvoManager
{
    Q_OBJECT
public:
    explicit ZemvoContactMan(ZemvoTaskService *taskService = nullptr);
    ~ZemvoContactMan() override;

    static ZemvoContactMan *current();
    static void install(ZemvoContactMan *manager);
    // The application clock's seconds; -1 without one.
    static void setClock(std::function<qint64()> clock);
    static qint64 clockNow();

    bool setNeedsBackup();
    bool clearNeedsBackup();
    bool contactsChanged() const { return m_contactsChanged.load(); }
    void startContactBackup();
    void startContactRestore(QObject *receiver);
    bool restoreContactsIfNewer(qint64 serverVersion);

    // The sealed backup of every listed user, stamped with `version`.
    QByteArray buildContactBackup(qint64 version);
    // Listed users outside the signed-in user's network.
    int countContacts();
    // Nothing for empty data; for one or two bytes nothing and the number
    // in *status; otherwise the backup (status 9 when it does not open).
    std::optional<ZemvoRestoredContacts> parseContactBackup(const QByteArray &data, int *status,
                                                           QString *error = nullptr);
    // The request text of a restore; its library status in *status.
    QString contactBackupString(int *status);

    // The library's entry for a contact (the caller frees it); without the
    // e-mail addresses when omitFirstList.
    static ZemvoContactBookEntry *contactBookEntry(const Contact &contact, bool omitFirstList);
    // The sealed query text of a whole contact book at once, tagged with
    // `text`; its answer reads like a single query's. The status is kept as
    // the manager's.
    QString contactScanString(const QList<Contact *> &contacts, bool omitFirstList, const QString &text);
    // The sealed query text of an address book entry, tagged with its id;
    // the status is kept as the manager's.
    QString contactQueryString(const Contact &contact);
    // The users an answer names (rows made or found, saved), for the same
    // tag; nullopt when it does not open. apiStatus: the answer's status.
    struct QueryResult {
        QList<ZemvoUser *> users;
        int missing = 0;
        int apiStatus = -2;
    };
    std::optional<QueryResult> processContactQueryResult(const QByteArray &response, const QString &tag);

    static ZemvoAccount *account();

signals:
    void signalContactBackupComplete();
    void signalContactRestoreComplete();
    void signalGetProfile(QList<ZemvoCore::ZemvoUser *> users, bool needsBackup);
    void signalGetUserStatus(QList<ZemvoCore::ZemvoUser *> users);
    void signalEmptyContactBackupRestored();

public slots:
    void slotContactBackupComplete(ZemvoRequestContext *context);
    void slotContactRestoreComplete(ZemvoRequestContext *context);

private:
    bool queue(ZemvoRequestContext *context);

    std::atomic<bool> m_contactsChanged{false};
    ZemvoTaskService *m_taskService;
    QThread m_thread;
};

} // namespace ZemvoCore
