/*
 * Opens a core session for a generated account, takes the device's keys from it, and turns a
 * message body into a packet for one recipient node. Session and keys last as long as the object.
 * An encode runs in a fixed order: begin for an id, set the body, build the packet, end the encode
 * under the same id.
 */
#include "SessionTestSender.h"

#include "ZemvoValueBridge.h"

#include <zemvocrypto/zemvocrypto.h>

namespace SessionTest {

Sender::Sender(const QString &userName, const QString &deviceId, const QByteArray &rootKeys)
    : account(generateAccount(userName, deviceId, rootKeys))
{
    int32_t status = 0;
    session = openCoreSession(account, &status);
    keys = activeSessionGetDeviceKeys(session, &status);
}

Sender::~Sender()
{
    freeZemvoDeviceKeys(&keys);
    logoutActiveSession(session);
}

QByteArray Sender::encode(const QString &vGroupID, const QByteArray &body, node *recipient, int32_t *packetStatus) const
{
    int32_t status = 0;
    CFStringRef type = cfStringFromQString(QStringLiteral("1000"));
    CFStringRef group = cfStringFromQString(vGroupID);
    CFStringRef id = activeSessionBeginEncode(session, type, group, &status);
    CFDataRef data = cfDataFromByteArray(body);
    activeSessionEncodeSetData(session, data, id);
    crypto_array *nodes = node_array_create(1);
    crypto_array_set_item(nodes, 0, recipient, false);
    // Writes into the same `status` as the begin call, so the caller gets the later result.
    QByteArray packet = byteArrayFromCFData(activeSessionEncodePacket(session, nodes, id, &status), true);
    crypto_array_destroy(&nodes, true);
    activeSessionEndEncode(session, id);
    // Released after the end call, which still takes `id`. CFRelease must not be given null, hence
    // the check.
    for (CFTypeRef v : {CFTypeRef(type), CFTypeRef(group), CFTypeRef(id), CFTypeRef(data)})
        if (v)
            CFRelease(v);
    if (packetStatus)
        *packetStatus = status;
    return packet;
}

} // namespace SessionTest
