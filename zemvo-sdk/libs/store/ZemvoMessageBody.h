#pragma once

#include "MessageBody.pb.h"

#include <QByteArray>
#include <QString>

struct ZemvoPlainPayload;

namespace ZemvoCore {

class ZemvoMessage;

// The body of a message: its serialised bytes (`bodyData`) read into the
// parsed body, the display text and the metadata with the typed content
// rules; the one-line texts of room and group control messages; and the
// body written back: replaced, reserialised, taken from a decoded payload,
// replaced by a decryption-error placeholder, or wiped.
class ZemvoMessageBody
{
public:
    ZemvoMessageBody() = delete;

    // Reads bodyData once into body, bodyText and the metadata; a body that
    // does not parse keeps the previous texts. asInbox: the row is an inbox
    // being built (its class does not answer yet).
    static void parse(ZemvoMessage &message, bool save, bool deriveTexts, bool asInbox = false);
    // The body parsed from bodyData unless it holds content already; false
    // (logging failureLine) when that parse fails.
    static bool parseIfEmpty(ZemvoMessage &message, const char *failureLine);

    static QString controlText(const ZemvoMessage &message, const QString &senderName);
    static QString controlDetailText(const ZemvoMessage &message);
    static int settingsChangeMask(const ZemvoMessage &message);
    static void roomStateIds(ZemvoMessage &message, QByteArray &parent, QByteArray &identifier);

    // Takes type, time-to-live, burn-on-read, destruct time, vGroupID and
    // body from a decoded payload and parses the body (with save); false for
    // null.
    static bool applyDecodedPayload(ZemvoMessage &message, const ZemvoPlainPayload *payload);
    static bool makeDecryptionErrorPlaceholder(ZemvoMessage &message, bool hasKey, quint64 keyEccid,
                                               bool keyIsFallback, const QString &debugMessage);
    static void set(ZemvoMessage &message, const MessageBody &newBody, bool serialize, bool save);
    static void serialize(ZemvoMessage &message, bool notify, bool save);
    // Overwrites bodyData in place (copies sharing its buffer see the zeros).
    static void wipe(ZemvoMessage &message);

private:
    static void parseText(ZemvoMessage &message, bool save, bool asInbox);
    static void deriveText(ZemvoMessage &message, const QString &text);
    static QString keyVerificationText(ZemvoMessage &message);
    static void parseFile(ZemvoMessage &message, bool save);
    static void parseLocation(ZemvoMessage &message, bool save);
    static void collectMentions(ZemvoMessage &message, const MessageBody_Text &text);
    static void readBotContent(ZemvoMessage &message, const MessageBody_Text &text);
    static void readLinkPreviews(ZemvoMessage &message, const MessageBody_Text &text);
    static void copyReplyTarget(ZemvoMessage &message);
    static void loadReactions(ZemvoMessage &message);
    static QString senderDisplayName(ZemvoMessage &message);
    static bool sentBySelfNow(const ZemvoMessage &message);
};

} // namespace ZemvoCore
