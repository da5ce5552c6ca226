#include "ZemvoAccountCalls.h"

#include "ZemvoKeyPair.h"
#include "ZemvoServerSessionCodec.h"
#include "ZemvoSession.h"
#include "ZemvoValueBridge.h"

#include <algorithm>

namespace ZemvoCore {

namespace {

ZemvoSessionRef handle()
{
    return getActiveSession();
}

QString takeText(CFStringRef text, int32_t status, qint32 &out)
{
    out = status;
    const QString result = qStringFromCFString(text, true);
    return zemvoIsError(status) ? QString() : result;
}

void releaseAll(std::initializer_list<CFTypeRef> objects)
{
    for (CFTypeRef o : objects) {
        if (o)
            CFRelease(o);
    }
}

template <class Call>
int readAnswer(const QByteArray &response, qint32 &status, Call call)
{
    CFDataRef data = cfDataFromByteArray(response);
    int32_t s = ZEMVO_STATUS_UNKNOWN;
    const int code = call(handle(), data, &s);
    releaseAll({data});
    status = s;
    return code;
}

} // namespace

QString ZemvoAccountCalls::selfQueryString(qint32 &status)
{
    int32_t s = ZEMVO_STATUS_NO_SESSION;
    CFStringRef text = activeSessionGetSelfQueryString(handle(), &s);
    return takeText(text, s, status);
}

QString ZemvoAccountCalls::idConnectString(const QString &id, int kind, int flag, qint32 &status)
{
    CFStringRef idText = cfStringFromQString(id);
    int32_t s = ZEMVO_STATUS_NO_SESSION;
    CFStringRef text = activeSessionIDConnectString(handle(), idText, kind, flag, &s);
    releaseAll({idText});
    return takeText(text, s, status);
}

QString ZemvoAccountCalls::idConnectVerifyString(const QString &id, const QString &code, qint32 &status)
{
    CFStringRef idText = cfStringFromQString(id), codeText = cfStringFromQString(code);
    int32_t s = ZEMVO_STATUS_NO_SESSION;
    CFStringRef text = activeSessionIDConnectVerifyString(handle(), idText, codeText, &s);
    releaseAll({idText, codeText});
    return takeText(text, s, status);
}

QString ZemvoAccountCalls::suspendAccountString(const QString &reason, const QByteArray &data, qint32 &status)
{
    CFStringRef reasonText = cfStringFromQString(reason);
    CFDataRef bytes = cfDataFromByteArray(data);
    int32_t s = ZEMVO_STATUS_NO_SESSION;
    CFStringRef text = activeSessionSuspendAccountString(handle(), bytes, reasonText, &s);
    releaseAll({reasonText, bytes});
    return takeText(text, s, status);
}

QString ZemvoAccountCalls::suspendDeviceString(const std::optional<QString> &appId, qint32 &status)
{
    if (!appId) {
        status = ZEMVO_STATUS_UNKNOWN;
        return QString();
    }
    if (appId->isEmpty()) {
        status = ZEMVO_STATUS_VALIDATION;
        return QString();
    }
    CFStringRef app = cfStringFromQString(*appId);
    int32_t s = ZEMVO_STATUS_NO_SESSION;
    CFStringRef text = activeSessionSuspendDeviceString(handle(), app, &s);
    releaseAll({app});
    return takeText(text, s, status);
}

void ZemvoAccountCalls::placeId(std::array<std::optional<ZemvoAccountInfo::IdEntry>, 3> &idSlots,
                                const ZemvoAccountInfo::IdEntry &entry)
{
    for (auto &slot : idSlots) {
        if (slot && slot->text == entry.text) {
            slot.reset();
            break;
        }
    }
    for (auto &slot : idSlots) {
        if (!slot) {
            slot = entry;
            return;
        }
    }
}

void ZemvoAccountCalls::sortDevices(QList<ZemvoAccountInfo::DeviceEntry> &devices, const QString &currentAppId)
{
    std::stable_sort(devices.begin(), devices.end(), [&currentAppId](const auto &a, const auto &b) {
        const bool aCurrent = a.appId == currentAppId, bCurrent = b.appId == currentAppId;
        if (aCurrent != bCurrent)
            return aCurrent;
        if (a.lastLogin != b.lastLogin)
            return a.lastLogin > b.lastLogin;
        return a.sortName < b.sortName;
    });
}

void ZemvoAccountCalls::processSelfQueryResult(ZemvoAccountInfo &info, const QByteArray &response,
                                               qint32 &apiStatus, qint32 &status)
{
    CFDataRef data = cfDataFromByteArray(response);
    int32_t api = ZEMVO_STATUS_VALIDATION, s = ZEMVO_STATUS_UNKNOWN;
    ZemvoUserSelfArray *array = zemvoSelfQueryResult(handle(), data, &api, &s);
    releaseAll({data});
    apiStatus = api;
    status = s;
    if (s == ZEMVO_STATUS_SUCCESS && api == 0 && array && array->count > 0) {
        const ZemvoUserSelf &first = array->entries[0];
        info.verifiedFlag = first.flag != 0;
        for (int i = 0; i < first.idCount; ++i) {
            const ZemvoSelfId &id = first.ids[i];
            ZemvoAccountInfo::IdEntry entry{qStringFromCFString(id.text, false), id.kind == 1 ? 1 : 2, id.flag != 0};
            placeId(entry.kind == 1 ? info.kind1Ids : info.kind2Ids, entry);
        }
        QList<ZemvoAccountInfo::DeviceEntry> devices;
        for (int i = 0; i < array->count; ++i) {
            const ZemvoUserSelf &e = array->entries[i];
            devices << ZemvoAccountInfo::DeviceEntry{qStringFromCFString(e.appId, false),
                                                     qStringFromCFString(e.sortName, false),
                                                     qStringFromCFString(e.deviceType, false),
                                                     qStringFromCFString(e.deviceId, false), e.deviceFlag != 0,
                                                     e.lastLogin};
        }
        ZemvoSession::Ptr session = ZemvoSession::activeSession();
        sortDevices(devices, session ? session->appID() : ZemvoServerSessionCodec::appIdFromSession());
        info.devices = devices;
    }
    freeZemvoUserSelfArray(&array);
}

int ZemvoAccountCalls::idConnectResult(const QByteArray &response, qint32 &status)
{
    const int code = readAnswer(response, status, zemvoIDConnectResult);
    status = code;
    return code;
}

int ZemvoAccountCalls::suspendDeviceResult(const QByteArray &response, qint32 &status)
{
    return readAnswer(response, status, zemvoSuspendDeviceResult);
}

int ZemvoAccountCalls::keyUploadResult(const QByteArray &response, qint32 &status)
{
    if (response.isEmpty()) {
        status = ZEMVO_STATUS_UNKNOWN;
        return ZEMVO_STATUS_VALIDATION;
    }
    return readAnswer(response, status, zemvoGetKeyUploadResult);
}

ZemvoKeyPair *ZemvoAccountCalls::keyPairFromKeygenEntry(const ZemvoKeygenEntry *entry, bool dnd)
{
    if (!entry)
        return nullptr;
    return new ZemvoKeyPair(dnd, 0, entry->identifier, byteArrayFromCFData(entry->privateKey, false),
                            byteArrayFromCFData(entry->publicKey, false), 0);
}

std::unique_ptr<KeygenResult> ZemvoAccountCalls::keygenResultFromReceipt(const ZemvoKeygenReceipt &receipt)
{
    auto result = std::make_unique<KeygenResult>();
    for (int i = 0; i < receipt.count; ++i)
        result->keyPairs.emplace_back(keyPairFromKeygenEntry(&receipt.entries[i], i == 0 && receipt.fallback));
    result->uploadText = qStringFromCFString(receipt.uploadText, false);
    result->lastKeyId = receipt.lastKeyId;
    result->fallback = receipt.fallback != 0;
    return result;
}

std::unique_ptr<KeygenResult> ZemvoAccountCalls::generateEcKeys(int count, bool fallback, int serverTime,
                                                                qint32 &status)
{
    if (count < 1 || serverTime < 1) {
        status = ZEMVO_STATUS_VALIDATION;
        return nullptr;
    }
    status = ZEMVO_STATUS_NO_SESSION;
    ZemvoSessionRef session = handle();
    if (!session)
        return nullptr;
    CFNumberRef n = cfNumberFromInt(count);
    CFNumberRef time = cfNumberFromLongLong(serverTime);
    int32_t s = ZEMVO_STATUS_UNKNOWN;
    ZemvoKeygenReceipt *receipt = activeSessionGenerateEcKeys(session, n, fallback ? 1 : 0, time, &s);
    releaseAll({n, time});
    status = s;
    std::unique_ptr<KeygenResult> result;
    if (!zemvoIsError(s) && receipt)
        result = keygenResultFromReceipt(*receipt);
    freeKeygenReceipt(&receipt);
    return result;
}

} // namespace ZemvoCore
