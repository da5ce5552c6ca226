#pragma once

#include <zemvocore/ZemvoCore.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <memory>
#include <optional>

namespace ZemvoCore {

class ZemvoKeyPair;

// The account-information request's record.
struct ZemvoAccountInfo
{
    struct IdEntry
    {
        QString text;
        int kind = 1; // 1, or 2 for every other kind
        bool flag = false;
    };
    struct DeviceEntry
    {
        QString appId, sortName, deviceType, deviceId;
        bool deviceFlag = false;
        qint64 lastLogin = 0;
    };
    bool verifiedFlag = false;
    std::array<std::optional<IdEntry>, 3> kind1Ids, kind2Ids;
    QList<DeviceEntry> devices;
};

// A key generation: new, unsaved key pairs (owned) and the text to upload.
struct KeygenResult
{
    std::vector<std::unique_ptr<ZemvoKeyPair>> keyPairs;
    QString uploadText;
    qint64 lastKeyId = 0;
    bool fallback = false;
};

// Bridges between the account, device and key requests and the active core
// session. They run on their caller's thread; statuses are the core
// library's (1 success).
class ZemvoAccountCalls
{
public:
    static QString selfQueryString(qint32 &status);
    static QString idConnectString(const QString &id, int kind, int flag, qint32 &status);
    static QString idConnectVerifyString(const QString &id, const QString &code, qint32 &status);
    static QString suspendAccountString(const QString &text, const QByteArray &data, qint32 &status);
    // No app id: -1; an empty one: -2; neither reaches the library.
    static QString suspendDeviceString(const std::optional<QString> &appId, qint32 &status);

    static void processSelfQueryResult(ZemvoAccountInfo &info, const QByteArray &response, qint32 &apiStatus,
                                       qint32 &status);
    static int idConnectResult(const QByteArray &response, qint32 &status);
    static int suspendDeviceResult(const QByteArray &response, qint32 &status);
    static int keyUploadResult(const QByteArray &response, qint32 &status);

    static std::unique_ptr<KeygenResult> generateEcKeys(int count, bool fallback, int serverTime, qint32 &status);
    static std::unique_ptr<KeygenResult> keygenResultFromReceipt(const ZemvoKeygenReceipt &receipt);
    static ZemvoKeyPair *keyPairFromKeygenEntry(const ZemvoKeygenEntry *entry, bool dnd);

    // The self entry's ids go into the slots of their kind: a repeated
    // text replaces its earlier entry; a fourth distinct one is dropped.
    static void placeId(std::array<std::optional<ZemvoAccountInfo::IdEntry>, 3> &idSlots,
                        const ZemvoAccountInfo::IdEntry &entry);
    // The current device first, then the latest login, then by sort name.
    static void sortDevices(QList<ZemvoAccountInfo::DeviceEntry> &devices, const QString &currentAppId);
};

} // namespace ZemvoCore
