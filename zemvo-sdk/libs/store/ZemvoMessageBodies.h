#pragma once

#include "ZemvoFileMetadata.h"
#include "ZemvoMessageMetadata.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace ZemvoCore {

class ZemvoConvoLink;
class ZemvoMessage;
class ZemvoUser;

// What processing a downloaded message gave: the core library's status, the
// server's API code and the pipeline's download error code. A result fails
// when the status is not 1 or either code is not 0; counted marks a result
// that goes into the failure counts.
struct ZemvoMessageResult
{
    int status = 1;
    int apiCode = 0;
    int code = 0;
    bool counted = false;

    bool failed() const { return status != 1 || apiCode != 0 || code != 0; }
    static ZemvoMessageResult failure(int status, int code) { return {status, 0, code, true}; }
};

// The result of processing `message`: {status, 0, code}; count only marks
// whether it goes into the failure counts.
inline ZemvoMessageResult makeMessageResult(int status, int code, ZemvoMessage *message, bool count)
{
    Q_UNUSED(message)
    return {status, 0, code, count};
}

// The serialised body of an outgoing text or edit from the text and its
// metadata; empty when it cannot be serialised.
QByteArray buildTextMessageBody(const QString &text, ZemvoConvoLink *convo, const ZemvoMessageMetadata &metadata);

// The serialised body of an outgoing file message (its metadata with the
// stored file's guid, domain, key and hash), with the sender's name and the
// one-to-one target as a text's; empty when it cannot be serialised.
QByteArray buildFileMessageBody(const FileInfo &file, ZemvoConvoLink *convo);

// The text of a download error code (1 to 35); not translated.
QString downloadErrorText(int code);
// The "MESSAGE ERROR: " lines of a message that failed processing (message
// may be null). User ids pass through the redaction switch.
void logMessageError(ZemvoMessage *message, const ZemvoMessageResult &result);
// The diagnostic block of one message (conversation dumps).
void dumpMessage(ZemvoMessage *message);

// Members whose plain user ID mixes Latin, Greek and Cyrillic letters.
QList<ZemvoUser *> getSuspectUsers(ZemvoConvoLink *convo);
// How many of the Latin, Greek and Cyrillic scripts occur in the text.
int countMixedScripts(const QString &text);

} // namespace ZemvoCore
