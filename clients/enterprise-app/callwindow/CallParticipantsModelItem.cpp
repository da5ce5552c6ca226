/*
 * Stores the descriptor of a new tile; the other fields keep their in-class defaults, so a fresh
 * tile has no user and shows the avatar.
 */
#include "CallParticipantsModelItem.h"

CallParticipantsModelItem::CallParticipantsModelItem(const QString &descriptor)
    : descriptor(descriptor)
{
}
