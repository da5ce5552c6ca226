#pragma once

#include "ZemvoSealSite.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace ZemvoCore {

class ZemvoUser;

// The core library's conversation calls: conversation ids, the sealed room
// names, the conversation backup's download string and upload answer, and
// the members whose signing key is still unknown.
class ZemvoConvoStrings
{
public:
    // The vGroupID of the users (a room, else a group or one-to-one id).
    // -2 when a user has no core record.
    static QString coreGenerateVGroupID(const QList<ZemvoUser *> &users, bool room, int &status);
    // The session's local seal of a conversation string for its site, and
    // its opening.
    static QString decryptConvoString(const ZemvoSealSite &site, const QByteArray &sealed, int &status);
    static QByteArray encryptConvoString(const ZemvoSealSite &site, const QString &text, int &status);
    // The conversation restore request's sealed string.
    static QString getConvoDownloadString(int &status);
    // The status of the server's answer to a conversation backup upload (1
    // when it accepted it).
    static void processConvoUploadResponse(const QByteArray &response, int &status);
    // Every member of a listed conversation whose signing key is empty,
    // once each (by server ID hash), in the order found.
    static QList<ZemvoUser *> membersMissingSigningKey();
};

} // namespace ZemvoCore
