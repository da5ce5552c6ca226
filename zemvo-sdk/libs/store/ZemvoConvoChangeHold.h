#pragma once

namespace ZemvoCore {

// On the calling thread only: while held, the change a message makes to its
// conversation (ZemvoConvo::saveAndNotifyChanged) is only marked pending, and
// saved and announced once by the next ZemvoConvo::flushPendingNotifications,
// so a batch of a thousand messages saves each conversation once. A new
// conversation is saved and announced at once all the same.
void holdConvoChangeSaves(bool hold);
bool convoChangeSavesHeld();

} // namespace ZemvoCore
