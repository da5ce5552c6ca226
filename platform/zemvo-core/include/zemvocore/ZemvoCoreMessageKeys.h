/* Message keys carried between the devices of a room's members. */
#ifndef ZEMVOCORE_ZEMVOCOREMESSAGEKEYS_H
#define ZEMVOCORE_ZEMVOCOREMESSAGEKEYS_H

#include "ZemvoCore.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A stored message's payload key (the local seal a decode gave) in the
 * form another device of a room member can open the message with; it only
 * travels inside end-to-end encrypted control messages. NULL and -2 when the
 * seal does not open, -6 without a session. */
CFDataRef activeSessionExportMessageKey(ZemvoSessionRef session, CFDataRef bodyKey, int32_t *status);
/* The reverse: a carried payload key sealed for this device's store. NULL
 * and -2 for bytes that are not a payload key, -6 without a session. */
CFDataRef activeSessionImportMessageKey(ZemvoSessionRef session, CFDataRef carriedKey, int32_t *status);

#ifdef __cplusplus
}
#endif

#endif
