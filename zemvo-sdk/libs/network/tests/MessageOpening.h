#pragma once

// How a receiving device opens a packet in the tests: the sender's chain is
// checked, then the exchange for this device's node is unlocked.
#include "CoreMessageDevices.h"

#include "ZemvoValueBridge.h"

#include <QByteArray>
#include <QString>

namespace nettest {

// The payload a receiving device opens from the packet, empty when it
// cannot: the sender's chain is checked, then the exchange for its node.
inline QByteArray openedBy(const coretest::Device &receiver, const ZemvoDeviceKeys *sender, const QString &senderName,
                    const QByteArray &packet, const std::string &msgId)
{
    using namespace coretest;
    Releaser r;
    int32_t status = 0;
    ZemvoContextRef ctx = activeSessionGetActiveContext(receiver.session, &status);
    ZemvoUserStorage *user = nullptr;
    initZemvoUserStorageUserAlias(&user, r(cfString(senderName.toStdString())), nullptr, nullptr, nullptr, nullptr, ctx);
    if (!user)
        return QByteArray();
    // Sealed as the receiver stores them: each for its column of the row.
    const std::string userRow = text(user->userIDHash);
    const ZemvoSealPlace keyPlace{"Zemvo_User", "userSigningKey", userRow.c_str()};
    user->signingKey = activeSessionEncryptBytes(receiver.session, &keyPlace, sender->rootPublicKey, &status);
    CFStringRef appHash = r(zemvoContextLocalAppHash(ctx, sender->appID));
    const std::string appRow = text(appHash);
    const ZemvoSealPlace idPlace{"Zemvo_App", "appIDSec", appRow.c_str()};
    const ZemvoSealPlace nodePlace{"Zemvo_App", "pubKey", appRow.c_str()};
    const ZemvoSealPlace sigPlace{"Zemvo_App", "ecSigningKeySig", appRow.c_str()};
    ZemvoAppStorage *app = initZemvoApp(
        ctx, r(activeSessionEncryptString(receiver.session, &idPlace, sender->appID, &status)), appHash,
        r(activeSessionEncryptBytes(receiver.session, &nodePlace, sender->nodePublicKey, &status)), nullptr,
        r(activeSessionEncryptBytes(receiver.session, &sigPlace, sender->nodeSignature, &status)), nullptr, nullptr,
        nullptr, nullptr);
    ZemvoInboxMetaStorage *meta = nullptr;
    initZemvoInboxMetaStorage(nullptr, r(cfString(msgId)), nullptr, r(numberFromLong(1)), r(numberFromLong(0)),
                              r(cfString("1000")), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, &meta);
    CFDataRef bytes = r(cfDataFromByteArray(packet));
    const int32_t opened = activeSessionOpenDecodeCtx(receiver.session, meta, user, app, bytes, nullptr);
    freeInboxMetaStorage(&meta);
    freeZemvoAppStorage(&app);
    ZemvoUserStorageFree(&user);
    if (opened != 1)
        return QByteArray();
    CFStringRef id = r(cfString(msgId));
    QByteArray body;
    const int64_t keyId = intFromNumber(r(activeSessionDecodeCtxGetKeyID(receiver.session, id, &status)));
    if (keyId > 0) {
        const ZemvoContextDecode *decoded = activeSessionDecodeCtxUnlock(receiver.session, id, receiver.privateKey(keyId));
        if (decoded && decoded->payload)
            body = byteArrayFromCFData(decoded->payload->body, false);
    }
    activeSessionCloseDecodeCtx(receiver.session, id);
    return body;
}


} // namespace nettest
