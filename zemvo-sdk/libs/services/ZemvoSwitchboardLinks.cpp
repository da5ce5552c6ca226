#include "ZemvoSwitchboardLinks.h"

#include "ZemvoProcessValues.h"

#include "ZemvoConvo.h"
#include "ZemvoInbox.h"
#include "ZemvoUser.h"

#include <zemvocore/ZemvoCore.h>

namespace {

// The sender's device is unknown, or a room keeps another signing key for
// the sender than the sender's current one (unless that change is already
// known).
bool storedSenderNeedsValidation(ZemvoCore::ZemvoInbox *inbox, bool *keyChanged)
{
    *keyChanged = false;
    ZemvoCore::ZemvoUser *user = inbox->senderUser;
    if (!user)
        return false;
    const bool unknownApp = user->getApp(inbox->senderAppID) == nullptr;
    if (user->Verified != ZemvoCore::ZemvoUser::StateKeyChanged) {
        ZemvoCore::ZemvoConvo *convo = inbox->getConvo();
        if (!convo)
            convo = ZemvoCore::getConvoWithVGroupID(inbox->vGroupID);
        if (convo && convo->convoType == ZemvoCore::ZemvoConvo::Room) {
            const auto entry = convo->getMemberSigningKeyEntry(user);
            *keyChanged = entry && entry->signingKey != user->signingKey();
        }
    }
    return unknownApp || *keyChanged;
}

} // namespace

ZemvoSwitchboardLinks ZemvoSwitchboardLinks::defaults()
{
    ZemvoSwitchboardLinks links;
    links.senderNeedsValidation = &storedSenderNeedsValidation;
    links.mockMode = ZemvoProcessValues::instance().runtimeMode == ZemvoRuntimeModeMockServer;
    return links;
}
