#pragma once

#include <QString>

namespace ZemvoCore {

class ZemvoUser;

// What the user and device rows need from the objects of a login that live
// above the store: the contact manager's backup mark, the account's network
// and backup version, and the conversations a user belongs to. The session
// and the contact manager install their part when they come up; until then
// their calls do nothing and the values are those of a session without an
// account (no network, no backup yet). The conversation calls work on the
// listed conversations of the store.
class ZemvoUserEnvironment
{
public:
    virtual ~ZemvoUserEnvironment() = default;

    // The contact list changed since the last contact backup.
    virtual void markContactsForBackup() {}
    virtual void clearContactsBackupMark() {}
    // The signed-in account's network id (account first, else session).
    virtual QString accountNetworkId() const { return QString(); }
    // The network's compliance bot name (empty when none).
    virtual QString complianceBotName() const { return QString(); }
    // The version of the last contact backup of the account, -1 for none.
    virtual int accountBackupVersion() const { return -1; }
    // Conversations that hold the user (or every one, for the self user)
    // announce a change.
    virtual void notifyConversationsOf(ZemvoUser *user);
    // The user's member rows of every conversation go.
    virtual void removeUserFromConversations(ZemvoUser *user);
    // The one-to-one conversation with the user drops its verified state.
    virtual void resetOneToOneVerification(ZemvoUser *user);
    // The guards of the conversations that hold the user (every one, for
    // the self user) re-read a changed security level; with notify, those
    // whose minimum changed announce it.
    virtual void refreshConversationGuards(ZemvoUser *user, bool notify);

    // The installed environment (a do-nothing one until something installs
    // its own); the caller keeps ownership and uninstalls before deleting.
    static ZemvoUserEnvironment &current();
    static void install(ZemvoUserEnvironment *environment);
};

} // namespace ZemvoCore
