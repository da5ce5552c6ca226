#include "ZemvoAccount.h"

#include "ZemvoApp.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"
#include "ZemvoRowWriter.h"
#include "ZemvoStoreLog.h"
#include "ZemvoStoreTurn.h"
#include "ZemvoValueBridge.h"

#include <QBuffer>
#include <QHash>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <utility>
#include <vector>

namespace ZemvoCore {

namespace Col = ZemvoDBNames::Account;
using Field = std::pair<QString, QVariant>;

namespace {

int asInt(bool value)
{
    return value ? 1 : 0;
}

QByteArray jpegOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

QStringList columnsOf(const std::vector<Field> &fields)
{
    QStringList columns;
    for (const Field &f : fields)
        columns << f.first;
    return columns;
}

void bindAll(ZemvoRowWriter &writer, const std::vector<Field> &fields)
{
    for (const Field &f : fields)
        writer.bind(f.first, f.second);
}

} // namespace

ZemvoAccount::ZemvoAccount() = default;

ZemvoAccount::ZemvoAccount(int id)
{
    load(id);
    setId(id);
}

ZemvoAccount::ZemvoAccount(const QByteArray &userName_, const QByteArray &appID_, const QByteArray &refreshKey_,
                           const QByteArray &rootKeys_, const QByteArray &ePrivateKey_, int lastAPID_,
                           const QByteArray &userSigningKey_, const QByteArray &verifyInfo_, int id)
    : userName(userName_), appID(appID_), refreshKey(refreshKey_), rootKeys(rootKeys_), ePrivateKey(ePrivateKey_),
      ePrivateKeyMig(true), lastAPID(lastAPID_), userSigningKey(userSigningKey_), verifyInfo(verifyInfo_)
{
    isNewUser = true;
    setId(id);
    if (id == -1)
        setModified(true);
}

ZemvoAccount::~ZemvoAccount() = default;

void ZemvoAccount::load(int id)
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(QStringLiteral("SELECT * FROM %1 WHERE %2 = :id").arg(ZemvoDBNames::Zemvo_Account, Col::_id));
    query.bindValue(QStringLiteral(":id"), id);
    if (!query.exec()) {
        qCDebug(lcStore) << "ZemvoAccount: select failed:" << query.lastError().text();
        return;
    }
    if (!query.next())
        return;
    QSqlRecord r = query.record();
    if (query.next())
        return; // more than one row: keep the defaults
    auto v = [&r](const QString &name) { return r.value(name); };
    auto flag = [&v](const QString &name) { return v(name).toInt() == 1; };
    userName = v(Col::userName).toByteArray();
    appID = v(Col::appID).toByteArray();
    wsSeed = v(Col::wsSeed).toByteArray();
    refreshKey = v(Col::refreshKey).toByteArray();
    rootKeys = v(Col::rootKeys).toByteArray();
    ePrivateKey = v(Col::ePrivateKey).toByteArray();
    ePrivateKeyMig = flag(Col::ePrivateKeyMig);
    defaultTTL = v(Col::defaultTTL).toByteArray();
    sessionTimeout = v(Col::sessionTimeout).toByteArray();
    highE = v(Col::highE).toLongLong();
    lastAPID = v(Col::lastAPID).toLongLong();
    gcmID = v(Col::gcmID).toString();
    userSigningKey = v(Col::userSigningKey).toByteArray();
    verifyInfo = v(Col::verifyInfo).toByteArray();
    envJson = v(Col::envJson).toByteArray();
    complianceBotName = v(Col::complianceBotName).toByteArray();
    complianceBotUname = v(Col::complianceBotUname).toByteArray();
    complianceBotKey = v(Col::complianceBotKey).toByteArray();
    afEnable = flag(Col::afEnable);
    afSpeed = v(Col::afSpeed).toInt();
    needsBackup = flag(Col::needsBackup);
    isNewUser = flag(Col::isNewUser);
    connectPopup = flag(Col::connectPopup);
    wasSynced = flag(Col::wasSynced);
    vibrateEnabled = flag(Col::vibrateEnabled);
    migrationDoneV3 = flag(Col::migrationDoneV3);
    bVersion = v(Col::bVersion).toLongLong();
    lastLogoutTime = v(Col::lastLogoutTime).toLongLong();
    lastScanTime = v(Col::lastScanTime).toLongLong();
    m_lastMsgId = v(Col::lastMsgId).toLongLong();
    m_nextClientMsn = v(Col::nextClientMSN).toLongLong();
    m_nextExpectedClientMsn = v(Col::nextExpectedClientMSN).toLongLong();
    isFriendFinderEnabled = flag(Col::isFriendFinderEnabled);
    bootTime = v(Col::bootTime).toLongLong();
    lastEnterpriseDirectoryUpdate = v(Col::lastEnterpriseDirectoryUpdate).toLongLong();
    networkId = v(Col::networkId).toString();
    networkName = QString::fromUtf8(v(Col::networkName).toByteArray());
    networkAdminEmail = m_sealed.read(ZemvoSealSite::account(Col::networkAdminEmail), v(Col::networkAdminEmail));
    QByteArray image = v(Col::networkImage).toByteArray();
    if (!image.isEmpty())
        networkImage = QImage::fromData(image, "JPG");
    networkVersion = v(Col::networkVersion).toInt();
    restoredContactBackup = v(Col::restoredContactBackup).toLongLong();
    restoredConvoBackup = v(Col::restoredConvoBackup).toLongLong();
}

// The columns every save writes.
static std::vector<Field> alwaysFields(const ZemvoAccount &a)
{
    return {
        {Col::userName, a.userName}, {Col::appID, a.appID}, {Col::wsSeed, a.wsSeed},
        {Col::refreshKey, a.refreshKey}, {Col::rootKeys, a.rootKeys}, {Col::ePrivateKey, a.ePrivateKey},
        {Col::ePrivateKeyMig, asInt(a.ePrivateKeyMig)}, {Col::defaultTTL, a.defaultTTL},
        {Col::sessionTimeout, a.sessionTimeout}, {Col::highE, qlonglong(a.highE)},
        {Col::lastAPID, qlonglong(a.lastAPID)}, {Col::gcmID, a.gcmID}, {Col::userSigningKey, a.userSigningKey},
        {Col::envJson, a.envJson}, {Col::afEnable, asInt(a.afEnable)}, {Col::afSpeed, qint32(a.afSpeed)},
        {Col::needsBackup, asInt(a.needsBackup)}, {Col::isNewUser, asInt(a.isNewUser)},
        {Col::connectPopup, asInt(a.connectPopup)}, {Col::wasSynced, asInt(a.wasSynced)},
        {Col::vibrateEnabled, asInt(a.vibrateEnabled)}, {Col::migrationDoneV3, asInt(a.migrationDoneV3)},
        {Col::bVersion, qlonglong(a.bVersion)}, {Col::lastScanTime, qlonglong(a.lastScanTime)},
        {Col::isFriendFinderEnabled, asInt(a.isFriendFinderEnabled)}, {Col::bootTime, qlonglong(a.bootTime)},
        {Col::lastEnterpriseDirectoryUpdate, qlonglong(a.lastEnterpriseDirectoryUpdate)},
        {Col::networkId, a.networkId}, {Col::networkName, a.networkName},
        {Col::networkAdminEmail, a.sealedColumn(Col::networkAdminEmail, a.networkAdminEmail)}, {Col::networkVersion, qlonglong(a.networkVersion)},
        {Col::restoredContactBackup, qlonglong(a.restoredContactBackup)},
        {Col::restoredConvoBackup, qlonglong(a.restoredConvoBackup)},
    };
}

void ZemvoAccount::openSealedColumns()
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    networkAdminEmail = m_sealed.opened(ZemvoSealSite::account(Col::networkAdminEmail));
    if (!m_sealed.heldPlain(Col::networkAdminEmail) || id() == -1)
        return;
    lock.unlock();
    setModified(true);
    Save();
}

QVariant ZemvoAccount::sealedColumn(const QString &column, const QString &plain) const
{
    return m_sealed.write(ZemvoSealSite::account(column), plain);
}

bool ZemvoAccount::insertRow()
{
    std::vector<Field> fields = alwaysFields(*this);
    // The first insert leaves the compliance-bot, image and counter columns
    // to later saves and setters.
    if (!verifyInfo.isEmpty())
        fields.emplace_back(Col::verifyInfo, verifyInfo);
    ZemvoRowWriter writer(ZemvoRowWriter::insertStatement(ZemvoDBNames::Zemvo_Account, columnsOf(fields)),
                          "SAVE ACCOUNT: insert");
    bindAll(writer, fields);
    if (!writer.write())
        return false;
    setId(int(writer.insertedId()));
    return true;
}

bool ZemvoAccount::updateRow()
{
    std::vector<Field> fields = alwaysFields(*this);
    if (!verifyInfo.isEmpty())
        fields.emplace_back(Col::verifyInfo, verifyInfo);
    if (!complianceBotName.isEmpty() && !complianceBotUname.isEmpty() && !complianceBotKey.isEmpty()) {
        fields.emplace_back(Col::complianceBotName, complianceBotName);
        fields.emplace_back(Col::complianceBotUname, complianceBotUname);
        fields.emplace_back(Col::complianceBotKey, complianceBotKey);
    }
    if (networkImage)
        fields.emplace_back(Col::networkImage, jpegOf(*networkImage));
    ZemvoRowWriter writer(ZemvoRowWriter::updateStatement(ZemvoDBNames::Zemvo_Account, columnsOf(fields), Col::_id),
                          "SAVE ACCOUNT: update");
    bindAll(writer, fields);
    writer.bind(Col::_id, id());
    if (!writer.write())
        return false;
    if (writer.rowsChanged() != 1) {
        qCCritical(lcStore) << "SAVE ACCOUNT: update failed, no row with id=" << id();
        return false;
    }
    return true;
}

bool ZemvoAccount::Save()
{
    if (!ZemvoDBObject::Save())
        return false;
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    bool isNew = id() == -1;
    bool ok = isNew ? insertRow() : updateRow();
    m_lastSaveFailed = !ok;
    if (!ok)
        return false; // still modified: a later save writes it again
    setModified(false);
    return isNew;
}

bool ZemvoAccount::writeCounter(const QString &column, qint64 value)
{
    // Counters move with every message: each one's statement text (the kept
    // statement's key) is built once.
    static const QHash<QString, QString> statements = [] {
        QHash<QString, QString> texts;
        for (const QString &counter : {Col::lastMsgId, Col::nextClientMSN, Col::nextExpectedClientMSN, Col::highE})
            texts.insert(counter, ZemvoRowWriter::updateStatement(ZemvoDBNames::Zemvo_Account, {counter}, Col::_id));
        return texts;
    }();
    const auto text = statements.constFind(column);
    ZemvoRowWriter writer(text != statements.constEnd()
                              ? *text
                              : ZemvoRowWriter::updateStatement(ZemvoDBNames::Zemvo_Account, {column}, Col::_id),
                          "SET MSN: counter update");
    writer.bind(column, qlonglong(value));
    writer.bind(Col::_id, id());
    return writer.write();
}

// Within a store turn the counter is written once, with the turn's other
// writes, at the value it has then: another thread may have moved it on
// meanwhile, and a value taken now would set it back. True then means it
// is kept for that write.
bool ZemvoAccount::storeCounter(const QString &column, qint64 value)
{
    if (!ZemvoStoreTurn::isOpen())
        return writeCounter(column, value);
    const std::atomic<qint64> *counter = counterFor(column);
    ZemvoStoreTurn::write(this, counter, [this, column, counter] { return writeCounter(column, counter->load()); });
    return true;
}

const std::atomic<qint64> *ZemvoAccount::counterFor(const QString &column) const
{
    if (column == Col::lastMsgId)
        return &m_lastMsgId;
    if (column == Col::nextClientMSN)
        return &m_nextClientMsn;
    return &m_nextExpectedClientMsn;
}

bool ZemvoAccount::setLastMsgId(qint64 msn, bool force)
{
    if (force || msn == 0)
        m_position.restartAt(msn);
    qint64 current = m_lastMsgId.load();
    if (msn > current && msn - current >= 200000000) {
        qCCritical(lcStore).noquote() << "SET LAST MSN ERROR: MSN exceeds threshold differential, Current-MSN ="
                                      << current << ", New-MSN =" << msn;
        qCCritical(lcStore) << "SET LAST MSN ERROR: Forcing client expected to match server, only way to recover.";
        force = true;
    }
    if (msn != 0 && msn <= current && !force) {
        qCDebug(lcStore).noquote() << "POSSIBLE DUPLICATE: Operation Ignored, MSN is older than current, Current-MSN ="
                                   << current << ", New-MSN =" << msn;
        return false;
    }
    m_lastMsgId = msn;
    if (id() == -1) {
        qCDebug(lcStore) << "SET LAST SERVER MSN ERROR: Account is invalid.";
        return false;
    }
    return storeCounter(Col::lastMsgId, msn);
}

bool ZemvoAccount::setNextClientMsn(qint64 msn)
{
    qint64 current = m_nextClientMsn.load();
    if (msn <= current) {
        qCDebug(lcStore).noquote() << "SET NEXT CLIENT MSN ERROR: Operation Ignored, MSN is older than current, Current-MSN ="
                                   << current << ", New-MSN =" << msn;
        return false;
    }
    m_nextClientMsn = msn;
    if (id() == -1) {
        qCDebug(lcStore) << "SET NEXT CLIENT MSN ERROR: Account is invalid.";
        return false;
    }
    return storeCounter(Col::nextClientMSN, msn);
}

bool ZemvoAccount::setNextExpectedClientMsn(qint64 msn)
{
    qint64 current = m_nextExpectedClientMsn.load();
    if (msn <= current) {
        qCDebug(lcStore).noquote()
            << "SET NEXT EXPECTED CLIENT MSN ERROR: Operation Ignored, MSN is older than current, Current-MSN ="
            << current << ", New-MSN =" << msn;
        return false;
    }
    m_nextExpectedClientMsn = msn;
    if (id() == -1) {
        qCDebug(lcStore) << "SET NEXT EXPECTED CLIENT MSN ERROR: Account is invalid.";
        return false;
    }
    return storeCounter(Col::nextExpectedClientMSN, msn);
}

bool ZemvoAccount::raiseHighE(qint64 id)
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    if (id <= highE)
        return true;
    highE = id;
    if (this->id() == -1) {
        qCDebug(lcStore) << "SET HIGH KEY ID ERROR: Account is invalid.";
        return false;
    }
    return writeCounter(Col::highE, id);
}

int ZemvoAccount::checkAccountTable()
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    if (!query.exec(QStringLiteral("SELECT %1 FROM %2").arg(Col::_id, ZemvoDBNames::Zemvo_Account)) || !query.next())
        return -201;
    int first = query.value(0).toInt();
    if (query.next() || first != 1)
        return -201;
    return 1;
}

ZemvoAppStorage *makeCoreApp(const ZemvoApp *device, ZemvoContextRef context)
{
    if (!device)
        return nullptr;
    CFDataRef appIDSec = cfDataFromByteArray(device->appIDSec);
    CFStringRef appIDHash = cfStringFromQString(device->appIDHash);
    CFDataRef values[] = {cfDataFromByteArray(device->pubKey), cfDataFromByteArray(device->pubKey2),
                          cfDataFromByteArray(device->ecSigningKeySig), cfDataFromByteArray(device->extraKey1),
                          cfDataFromByteArray(device->extraKey2), cfDataFromByteArray(device->extraKey4),
                          cfDataFromByteArray(device->extraKey3)};
    ZemvoAppStorage *app = initZemvoApp(context, appIDSec, appIDHash, values[0], values[1], values[2], values[3],
                                        values[4], values[5], values[6]);
    CFNumberRef verified = cfNumberFromInt(device->verified);
    if (app)
        app->verified = static_cast<int32_t>(intFromNumber(verified));
    for (CFTypeRef v : {CFTypeRef(appIDSec), CFTypeRef(appIDHash), CFTypeRef(verified)})
        if (v)
            CFRelease(v);
    for (CFDataRef v : values)
        if (v)
            CFRelease(v);
    return app;
}

QString decryptConfiguration(const QString &passphrase, const QByteArray &data)
{
    CFStringRef pass = cfStringFromQString(passphrase);
    CFDataRef bytes = cfDataFromByteArray(data);
    QString text = qStringFromCFString(zemvoCryptoDecryptConfiguration(pass, bytes), true);
    if (pass)
        CFRelease(pass);
    if (bytes)
        CFRelease(bytes);
    return text;
}

QString createAuthHash(const QString &password, const QString &salt)
{
    CFStringRef pass = cfStringFromQString(password);
    CFStringRef s = cfStringFromQString(salt);
    int32_t status = 0;
    QString hash = qStringFromCFString(authHashCreate(pass, s, &status), true);
    if (pass)
        CFRelease(pass);
    if (s)
        CFRelease(s);
    return status == ZEMVO_STATUS_SUCCESS ? hash : QString();
}

// The network configuration hands keys over in PEM armour; the core
// library reads the bare Base64 body.
static QString bareKeyText(const QString &key)
{
    QString body;
    for (const QString &line : key.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.startsWith(QLatin1String("-----")))
            body += trimmed;
    }
    return body;
}

bool setServerKeys(const QStringList &keys)
{
    QStringList bare;
    for (const QString &key : keys)
        bare.append(bareKeyText(key));
    CFMutableArrayRef array = cfArrayFromStringList(bare);
    // A key the server sent that does not import leaves the old keys in
    // place; the caller must hear of it rather than seal to stale keys.
    const int32_t status = zemvoCryptoSetServerKeys(array);
    releaseCFArray(array);
    return !zemvoIsError(status);
}

} // namespace ZemvoCore
