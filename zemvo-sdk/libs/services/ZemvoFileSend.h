#pragma once

#include "ZemvoFileMetadata.h"

#include <QString>

class ZemvoSendContext;

// A stored file to one user, in the one-to-one conversation with them, as
// a file message (type 6000) whose body carries the file's name, size,
// type, hash and where and under which key it is stored. Needs a signed-in
// session; each failure says why in `error`.
class ZemvoFileSend
{
public:
    // Not yet handed to the message service (the caller owns it); null
    // when the recipient, the conversation or the body cannot be made.
    static ZemvoSendContext *compose(const QString &userId, const ZemvoCore::FileInfo &file, QString *error);
};
