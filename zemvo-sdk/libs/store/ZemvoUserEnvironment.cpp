#include "ZemvoUserEnvironment.h"

#include "ZemvoConvo.h"
#include "ZemvoConvoList.h"
#include "ZemvoInstalled.h"
#include "ZemvoStoreLog.h"
#include "ZemvoUser.h"

namespace ZemvoCore {

ZemvoUserEnvironment &ZemvoUserEnvironment::current()
{
    return ZemvoInstalled<ZemvoUserEnvironment>::current();
}

void ZemvoUserEnvironment::install(ZemvoUserEnvironment *environment)
{
    ZemvoInstalled<ZemvoUserEnvironment>::install(environment);
}

void ZemvoUserEnvironment::notifyConversationsOf(ZemvoUser *user)
{
    ZemvoConvoList &list = ZemvoConvoList::instance();
    const bool self = user && user->isSelf();
    for (const QString &key : list.getKeys()) {
        auto *convo = dynamic_cast<ZemvoConvo *>(list.getItem(key));
        if (convo && (self || convo->hasMember(user)))
            list.notifyChangedItem(convo, false);
    }
}

void ZemvoUserEnvironment::refreshConversationGuards(ZemvoUser *user, bool notify)
{
    ZemvoConvoList &list = ZemvoConvoList::instance();
    const bool self = user && user->isSelf();
    for (const QString &key : list.getKeys()) {
        auto *convo = dynamic_cast<ZemvoConvo *>(list.getItem(key));
        if (!convo || !(self || convo->hasMember(user)))
            continue;
        if (convo->guard.refresh(true) && notify)
            list.notifyChangedItem(convo, false);
    }
}

void ZemvoUserEnvironment::removeUserFromConversations(ZemvoUser *user)
{
    ZemvoConvo::removeUserFromConvos(user);
}

// By the generated id of the conversation with the user; without one, the
// listed one-to-one conversation whose only member the user is.
void ZemvoUserEnvironment::resetOneToOneVerification(ZemvoUser *user)
{
    if (!user)
        return;
    ZemvoConvo *convo = getConvoWithVGroupID(ZemvoConvo::generateVGroupID({user}, 0));
    if (!convo) {
        ZemvoConvoList &list = ZemvoConvoList::instance();
        for (const QString &key : list.getKeys()) {
            auto *candidate = dynamic_cast<ZemvoConvo *>(list.getItem(key));
            if (candidate && candidate->convoType == ZemvoConvo::OneToOne
                && candidate->membership().memberSnapshot() == QList<ZemvoUser *>{user}) {
                convo = candidate;
                break;
            }
        }
    }
    if (!convo)
        return;
    convo->guiVerificationState = 0;
    qCDebug(lcStore) << "******* setKeyVerState(), keyverstate=" << convo->guiVerificationState;
    convo->saveAndNotifyChanged();
}

} // namespace ZemvoCore
