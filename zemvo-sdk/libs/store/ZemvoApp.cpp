/*
 * Keeps one shared object per device in step with its table row and with its owner's app index. A
 * lookup by hash tries the app list first, then the table, and otherwise makes a new device
 * without a row id, which gets one from its first successful Save. Fields change in memory first
 * and are marked modified; the row follows only when Save runs. Sealed columns stay sealed in
 * their fields and are opened through a site built from appIDHash, so the hash has to be set
 * before anything is opened.
 */
#include "ZemvoApp.h"

#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"
#include "ZemvoNotifyList.h"
#include "ZemvoRowWriter.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoStoreLog.h"
#include "ZemvoUser.h"
#include "ZemvoLogger.h"

#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace ZemvoCore {

namespace Col = ZemvoDBNames::App;

ZemvoSealSite ZemvoApp::sealSite(const QString &appIDHash, const QString &column)
{
    return ZemvoSealSite{ZemvoDBNames::Zemvo_App, column, appIDHash};
}

ZemvoApp::ZemvoApp(int id, ZemvoUser *owner) : user(owner)
{
    // An id of -1 stands for a device that has no row yet, so there is nothing to read.
    if (id != -1)
        load(id);
}

ZemvoApp::~ZemvoApp() = default;

void ZemvoApp::load(int rowId)
{
    // Declared before the query, so the mutex is released only after the query has been destroyed.
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(QStringLiteral("SELECT * FROM %1 WHERE %2 = :id").arg(ZemvoDBNames::Zemvo_App, Col::_id));
    query.bindValue(QStringLiteral(":id"), rowId);
    // Without a matching row, or when the query fails, the fields keep their defaults and setId is
    // never reached.
    if (!query.exec() || !query.next())
        return;
    QSqlRecord r = query.record();
    appIDHash = r.value(Col::appIDHash).toString();
    appIDSec = r.value(Col::appIDSec).toByteArray();
    pubKey = r.value(Col::pubKey).toByteArray();
    pubKey2 = r.value(Col::pubKey2).toByteArray();
    ecSigningKeySig = r.value(Col::ecSigningKeySig).toByteArray();
    verified = r.value(Col::verified).toInt();
    serverStatus = r.value(Col::serverStatus).toInt();
    setId(rowId);
    // Opened last because the site needs the appIDHash read above; Save writes this ID only in its
    // sealed form.
    appID = ZemvoSessionSeal::openString(sealSite(Col::appIDSec), appIDSec);
}

bool ZemvoApp::Save()
{
    if (!ZemvoDBObject::Save())
        return false;
    // Taken before the write: setId below would otherwise make a fresh insert look like an update
    // in the return value.
    const bool isNew = id() == -1;
    static const QStringList stored{Col::appIDHash, Col::appIDSec, Col::pubKey, Col::pubKey2, Col::verified,
                                    Col::ecSigningKeySig, Col::serverStatus};
    // The user column is written only when an owner is set, so updating a device with a null user
    // leaves the stored owner alone instead of clearing it.
    static const QStringList storedWithUser = stored + QStringList{Col::user};
    const QStringList &columns = user ? storedWithUser : stored;
    ZemvoRowWriter writer(isNew ? ZemvoRowWriter::insertStatement(ZemvoDBNames::Zemvo_App, columns)
                                : ZemvoRowWriter::updateStatement(ZemvoDBNames::Zemvo_App, columns, Col::_id),
                          isNew ? "SAVE APP: insert" : "SAVE APP: update");
    // The binds have to match the chosen column list; user and _id are bound only when the
    // statement contains them.
    writer.bind(Col::appIDHash, appIDHash);
    writer.bind(Col::appIDSec, appIDSec);
    writer.bind(Col::pubKey, pubKey);
    writer.bind(Col::pubKey2, pubKey2);
    writer.bind(Col::verified, verified);
    writer.bind(Col::ecSigningKeySig, ecSigningKeySig);
    writer.bind(Col::serverStatus, serverStatus);
    if (user)
        writer.bind(Col::user, user->userIDHash);
    if (!isNew)
        writer.bind(Col::_id, id());
    if (!writer.write()) {
        QString who = user ? user->getUserID() : QStringLiteral("<unassigned>");
        qCDebug(lcStore).noquote() << "ZemvoApp::Save() failed: user =" << ZemvoLogger::redacted(who)
                                   << ", appHashID =" << appIDHash;
        return false; // stays modified: nothing was written
    }
    if (isNew)
        setId(int(writer.insertedId()));
    // A successful update clears the mark too but returns false, so false alone does not tell a
    // caller that the write failed.
    setModified(false);
    return isNew;
}

// A failed query gives the same -1 as an unknown hash, and getAppWithIDHash then treats the device
// as new.
int ZemvoApp::getAppIDWithIDHash(const QString &hash)
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(QStringLiteral("SELECT _id FROM ") + ZemvoDBNames::Zemvo_App + QStringLiteral(" WHERE appIDHash = ?"));
    query.addBindValue(hash);
    if (!query.exec()) {
        qCDebug(lcStore) << "ZemvoApp::getAppIDWithIDHash:" << query.lastError().text();
        return -1;
    }
    return query.next() ? query.value(0).toInt() : -1;
}

// Changes memory and the index but not the row; true tells the caller that there is a change left
// to save.
bool ZemvoApp::setAppState(int state)
{
    if (state == serverStatus)
        return false;
    // Set before the index call, because updateAppIndex chooses the target set from the device's
    // serverStatus.
    serverStatus = state;
    if (user)
        updateAppIndex(user->appIndex, this);
    setModified(true);
    return true;
}

void ZemvoApp::merge(const ZemvoApp &other)
{
    bool changed = false;
    for (auto [own, theirs] : {std::pair{&extraKey1, &other.extraKey1}, std::pair{&pubKey, &other.pubKey},
                               std::pair{&pubKey2, &other.pubKey2}, std::pair{&ecSigningKeySig, &other.ecSigningKeySig},
                               std::pair{&extraKey2, &other.extraKey2}, std::pair{&extraKey4, &other.extraKey4},
                               std::pair{&extraKey3, &other.extraKey3}}) {
        // The other device's value wins wherever the two differ, even when it is empty;
        // getZemvoApp is stricter about what it replaces.
        if (own->isEmpty() || *own != *theirs) {
            *own = *theirs;
            changed = true;
        }
    }
    // With unchanged keys, own 1 against other 1 returns without a write, while own 1 against
    // other 2, or an own value of 0, goes on to Save.
    if (verified == 0 || verified != other.verified)
        verified = other.verified;
    else if (!changed)
        return;
    setModified(true);
    Save();
}

QByteArray ZemvoApp::getPubKey2Plain()
{
    // Opened on first use and then kept. An empty result does not count as cached, so the next
    // call opens the column again.
    if (pubKey2Plain.isEmpty())
        pubKey2Plain = ZemvoSessionSeal::openBytes(sealSite(Col::pubKey2), pubKey2);
    return pubKey2Plain;
}

QByteArray ZemvoApp::getSigningKeySigPlain()
{
    if (ecSigningKeySigPlain.isEmpty())
        ecSigningKeySigPlain = ZemvoSessionSeal::openBytes(sealSite(Col::ecSigningKeySig), ecSigningKeySig);
    return ecSigningKeySigPlain;
}

void ZemvoApp::dumpInfo(const QString &givenPrefix) const
{
    QString prefix = givenPrefix.isEmpty() ? QStringLiteral("App INFO: ") : givenPrefix;
    QString indent(prefix.size(), QLatin1Char(' '));
    // Two hex digits stand for one byte, so 48 digits show at most the first 24 bytes of a value;
    // the dots follow even when it is shorter.
    auto head = [](const QByteArray &b) { return QString::fromLatin1(b.toHex().left(48)) + QStringLiteral("..."); };
    qCDebug(lcStore).noquote() << prefix + QStringLiteral("Id: ") + QString::number(id()) + QStringLiteral(", AppIDHash: ") + appIDHash;
    qCDebug(lcStore).noquote() << indent + QStringLiteral("VerifyStatus: ") + QString::number(verified);
    qCDebug(lcStore).noquote() << indent + QStringLiteral("ServerStatus: ") + QString::number(serverStatus);
    qCDebug(lcStore).noquote() << indent + QStringLiteral("ServerIDHash: ") + appID;
    qCDebug(lcStore).noquote() << indent + QStringLiteral("AppIDSecure: ") + head(appIDSec);
    qCDebug(lcStore).noquote() << indent + QStringLiteral("PubKeySecure: ") + head(pubKey);
    qCDebug(lcStore).noquote() << indent + QStringLiteral("PubKey2Secure: ") + head(pubKey2);
    qCDebug(lcStore).noquote() << indent + QStringLiteral("UserSKeySecure: ") + head(ecSigningKeySig);
}

ZemvoApp *getAppWithIDHash(const QString &hash, ZemvoUser *user, bool save)
{
    ZemvoNotifyList &apps = ZemvoNotifyList::appList();
    auto *device = static_cast<ZemvoApp *>(apps.getItem(hash));
    if (!device) {
        if (hash.isEmpty())
            return nullptr;
        // The table lookup and the load in the constructor each take the database mutex
        // separately, so it is free between the two.
        int rowId = ZemvoApp::getAppIDWithIDHash(hash);
        device = new ZemvoApp(rowId, user);
        if (rowId == -1) {
            device->appIDHash = hash;
            device->setModified(true);
            if (save)
                device->Save();
        }
        // Validations run on pool threads: another may have made the same
        // device since the lookup above. One object per device; replacing
        // the listed one would lose it and whatever holds it.
        auto *listed = static_cast<ZemvoApp *>(
            apps.insertItemIfAbsent(device->appIDHash.isEmpty() ? hash : device->appIDHash, device));
        // The call returns whichever object the list now holds. If another thread came first, this
        // one was never listed and is deleted, and the ownership check below runs on the listed
        // one.
        if (listed == device)
            return device;
        delete device;
        device = listed;
    }
    // A device without an owner adopts the caller's user. Owners are compared by userIDHash as
    // well as by pointer, so two objects for the same user pass, and a null user skips the check.
    if (!device->user) {
        device->user = user;
    } else if (user && device->user != user && device->user->userIDHash != user->userIDHash) {
        // A device belongs to one user: never hand it to another.
        qCWarning(lcStore).noquote() << "Warning: getAppWithIDHash found app with mismatched user"
                                     << device->id() << (user ? user->id() : -1) << device->user->id();
        return nullptr;
    }
    return device;
}

ZemvoApp *getZemvoApp(const QString &hash, const QByteArray &appIDSec, const QByteArray &pubKey,
                      const QByteArray &pubKey2, const QByteArray &extraKey1, const QByteArray &extraKey2,
                      const QByteArray &extraKey3, const QByteArray &extraKey4, const QByteArray &ecSigningKeySig,
                      int verified, ZemvoUser *user, int state, const QString &appID, bool save)
{
    ZemvoApp *device = getAppWithIDHash(hash, user, save);
    if (!device) {
        qCCritical(lcStore).noquote() << "FUNCTION FAILED (getZemvoApp): Invalid appIDSH specified, appIDSH =" << hash;
        return nullptr;
    }
    device->appIDSec = appIDSec;
    // Has to be set before the index update below, which files the device under appID.
    device->appID = !appID.isEmpty() ? appID : ZemvoSessionSeal::openString(device->sealSite(Col::appIDSec), appIDSec);
    // These three are filled only when empty: a key already held stays, even if a different one is
    // given.
    for (auto [own, given] : {std::pair{&device->pubKey, &pubKey}, std::pair{&device->pubKey2, &pubKey2},
                              std::pair{&device->ecSigningKeySig, &ecSigningKeySig}}) {
        if (own->isEmpty())
            *own = *given;
    }
    // The extra keys do follow a new value, but an empty argument never erases one: held A with
    // given B becomes B, held A with nothing given stays A.
    for (auto [own, given] : {std::pair{&device->extraKey1, &extraKey1}, std::pair{&device->extraKey2, &extraKey2},
                              std::pair{&device->extraKey3, &extraKey3}, std::pair{&device->extraKey4, &extraKey4}}) {
        if (own->isEmpty() || (!given->isEmpty() && *own != *given))
            *own = *given;
    }
    device->verified = verified;
    // The session's own device is Active whatever state was passed. The empty check keeps a device
    // without an ID from matching a session that has none either.
    int newState = device->appID == ZemvoSessionSeal::sessionAppID() && !device->appID.isEmpty() ? int(ZemvoApp::Active) : state;
    if (newState != device->serverStatus) {
        device->serverStatus = newState;
        if (device->user)
            updateAppIndex(device->user->appIndex, device);
    }
    // Needed even for a device just created: with save set, getAppWithIDHash has already inserted
    // a row holding little more than the hash and cleared the mark, and the Save below fills in
    // the rest.
    device->setModified(true);
    if (save)
        device->Save();
    return device;
}

} // namespace ZemvoCore
