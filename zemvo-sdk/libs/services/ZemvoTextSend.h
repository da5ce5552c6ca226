#pragma once

#include "ZemvoMessageMetadata.h"

#include <QString>

class ZemvoSendContext;

namespace ZemvoCore {
class ZemvoConvo;
}

// A typed text to one user, as a composer sends it: the user as the core
// library names them, the one-to-one conversation with them (found by its
// id, the same on both ends, or made once), and the text's body with the
// sender's name and the one-to-one target, so the receiving devices can
// check them. Needs a signed-in session; each failure says why in `error`.
class ZemvoTextSend
{
public:
    // The one-to-one conversation with the user; null when the user or the
    // conversation cannot be made.
    static ZemvoCore::ZemvoConvo *oneToOne(const QString &userId, QString *error);
    // A send context for the text in that conversation, not yet handed to
    // the message service (the caller owns it); null when the recipient,
    // the conversation or the body cannot be made. The metadata's buttons
    // and table, if any, travel in the body.
    static ZemvoSendContext *compose(const QString &userId, const QString &text, QString *error,
                                     const ZemvoMessageMetadata &metadata = ZemvoMessageMetadata());
};
