/*
 * Holds the registered accounts with their devices and keys in memory, and the open channels
 * beside them. Accounts persist in two places: save() writes the full JSON file, and m_journal
 * records the one-time keys handed out since. The constructor loads the file and then replays the
 * journal over it. takeKey() removes a key in memory and queues storeJournal(), which falls back
 * on save() when the journal fails or has grown long. Channels are never written to disk, and
 * their session state is freed here.
 */
#include "TestRegistry.h"

#include <zemvocore/ZemvoServerRole.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>
#include <QSaveFile>
#include <QtDebug>

#include <algorithm>

namespace {

// A full file is written in place of the journal past this many records.
constexpr int kCompactAfterRecords = 4096;

// A device as stored; an older state file kept only the node key's text.
TestRegistry::App appFromJson(const QJsonValue &value)
{
    TestRegistry::App app;
    if (value.isString()) {
        app.nodePub = value.toString();
        return app;
    }
    const QJsonObject o = value.toObject();
    app.nodePub = o.value("nodePub").toString();
    app.nodeSig = o.value("nodeSig").toString();
    app.dev = o.value("dev").toString();
    app.label = o.value("label").toString();
    app.platform = o.value("platform").toInt();
    // JSON numbers are read as doubles, which hold whole numbers exactly up to 2^53.
    app.lastLogin = qint64(o.value("lastLogin").toDouble());
    for (const QJsonValue &k : o.value("keys").toArray()) {
        const QJsonObject key = k.toObject();
        app.keys.append(TestRegistry::Key{key.value("id").toInt(), key.value("pub").toString(),
                                          key.value("sig").toString(), key.value("fallback").toBool()});
    }
    return app;
}

// Writes the names appFromJson() reads; a field added to one has to be added to the other, or it
// is lost at the next start.
QJsonObject appToJson(const TestRegistry::App &app)
{
    QJsonArray keys;
    for (const TestRegistry::Key &key : app.keys)
        keys.append(QJsonObject{{"id", key.id}, {"pub", key.pub}, {"sig", key.sig}, {"fallback", key.fallback}});
    return QJsonObject{{"nodePub", app.nodePub}, {"nodeSig", app.nodeSig}, {"dev", app.dev}, {"keys", keys},
                       {"label", app.label},     {"platform", app.platform}, {"lastLogin", app.lastLogin}};
}

}

// The order matters: the journal only names keys to remove, so the accounts must be loaded before
// it is replayed.
TestRegistry::TestRegistry(const QString &stateDirectory)
    : m_path(stateDirectory + QStringLiteral("/registered-accounts.json"))
    , m_nonces(zemvoServerNoncesCreate())
    , m_journal(stateDirectory + QStringLiteral("/registered-accounts.journal"))
{
    load();
    replayJournal();
}

// The map owns the session state of its channels, so those still open are freed here, and the
// nonces after them.
TestRegistry::~TestRegistry()
{
    for (Channel &channel : m_channels)
        zemvoServerSessionFree(&channel.state);
    zemvoServerNoncesFree(&m_nonces);
}

// Without a file, as on a first start, the registry stays empty.
void TestRegistry::load()
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject all = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = all.begin(); it != all.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        Account a;
        a.name = o.value("name").toString();
        a.verifier = QByteArray::fromHex(o.value("verifier").toString().toLatin1());
        a.rootPub = o.value("rootPub").toString();
        a.rootKeysExported = o.value("rootKeysExported").toString();
        a.recoveryProtected = o.value("recoveryProtected").toString();
        // An account stored without this field starts with 5 attempts.
        a.attemptsLeft = o.value("attemptsLeft").toInt(5);
        a.legacySeed = o.value("legacySeed").toString();
        const QJsonObject refresh = o.value("refresh").toObject();
        for (auto r = refresh.begin(); r != refresh.end(); ++r)
            a.refresh.insert(r.key(), r.value().toString());
        const QJsonObject apps = o.value("apps").toObject();
        for (auto app = apps.begin(); app != apps.end(); ++app)
            a.apps.insert(app.key(), appFromJson(app.value()));
        m_accounts.insert(it.key(), a);
    }
}

// The pointer leads into the map, so changes through it take effect in memory at once, but reach
// the disk only with save(). It must not be used after the account is forgotten.
TestRegistry::Account *TestRegistry::account(const QString &serverIdHash)
{
    auto it = m_accounts.find(serverIdHash);
    return it == m_accounts.end() ? nullptr : &it.value();
}

// Replaces the whole account, devices and keys included, and only in memory; the caller has to
// call save() to keep it.
void TestRegistry::store(const QString &serverIdHash, const Account &account)
{
    m_accounts.insert(serverIdHash, account);
}

bool TestRegistry::forget(const QString &serverIdHash)
{
    return m_accounts.remove(serverIdHash) > 0;
}

// The journal is folded into the full file at start, so it starts empty
// and its torn tail, if any, is gone.
void TestRegistry::replayJournal()
{
    // save() runs only if replay() returns more than 0, so a start with nothing to replay leaves
    // the full file as it is.
    if (m_journal.replay([this](const QJsonObject &record) { forgetUsedKey(record); }) > 0 && !save())
        qCritical().noquote() << "registry: the journal could not be folded into" << m_path;
}

// Matched by id and public key: a record read again after the full file
// already dropped its key finds nothing, and never a later key that reused
// the id.
void TestRegistry::forgetUsedKey(const QJsonObject &record)
{
    const QJsonObject used = record.value("used").toObject();
    Account *a = account(used.value("user").toString());
    // The account or the device may have been removed since the record was written; there is no
    // key left to drop then.
    if (!a)
        return;
    auto app = a->apps.find(used.value("app").toString());
    if (app == a->apps.end())
        return;
    const int id = used.value("id").toInt();
    const QString pub = used.value("pub").toString();
    app->keys.erase(std::remove_if(app->keys.begin(), app->keys.end(),
                                   [&](const Key &k) { return !k.fallback && k.id == id && k.pub == pub; }),
                    app->keys.end());
}

// Runs from the event loop after takeKey(). In the usual case a flush is enough; a failed flush or
// 4096 records lead to save(), which also resets the journal. If that fails too, qFatal() ends the
// process, since a restart from the old state would bring the used keys back.
void TestRegistry::storeJournal()
{
    if (m_journal.flush() && m_journal.records() < kCompactAfterRecords)
        return;
    // Not stored in the journal (or grown long): the full file keeps it.
    if (!save())
        qFatal("registry: handed-out keys could not be stored; stopping before they are handed out again");
}

// Writes every account and then empties the journal. Returns false when the file could not be
// opened or committed, with the earlier file and the journal left as they were.
bool TestRegistry::save()
{
    QJsonObject all;
    for (auto it = m_accounts.cbegin(); it != m_accounts.cend(); ++it) {
        QJsonObject apps, refresh;
        for (auto app = it->apps.cbegin(); app != it->apps.cend(); ++app)
            apps.insert(app.key(), appToJson(app.value()));
        for (auto r = it->refresh.cbegin(); r != it->refresh.cend(); ++r)
            refresh.insert(r.key(), r.value());
        all.insert(it.key(), QJsonObject{{"name", it->name},
                                         {"verifier", QString::fromLatin1(it->verifier.toHex())},
                                         {"rootPub", it->rootPub},
                                         {"rootKeysExported", it->rootKeysExported},
                                         {"recoveryProtected", it->recoveryProtected},
                                         {"attemptsLeft", it->attemptsLeft},
                                         {"legacySeed", it->legacySeed},
                                         {"refresh", refresh},
                                         {"apps", apps}});
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set before the content is written, so the accounts' verifiers and recovery data go into a
    // file only the owner can read.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(all).toJson(QJsonDocument::Compact));
    if (!file.commit())
        return false;
    // Only after the commit: reset earlier, a failed write would lose the record of used keys. A
    // stop between the two steps does no harm, as replaying records the file already reflects
    // finds nothing to drop.
    m_journal.reset();
    return true;
}

// A channel already held under this id is dropped first, because overwriting the entry would leak
// its session state. From here on the map owns the state in the channel, so the caller must not
// free it as well.
void TestRegistry::addChannel(const QByteArray &sessionId, const Channel &channel)
{
    dropChannel(sessionId);
    m_channels.insert(sessionId, channel);
}

// The pointer is good until the channel is dropped or replaced.
TestRegistry::Channel *TestRegistry::channel(const QByteArray &sessionId)
{
    auto it = m_channels.find(sessionId);
    return it == m_channels.end() ? nullptr : &it.value();
}

// The state is freed while the iterator is still valid, then the entry goes. An unknown id is
// ignored, which lets addChannel() call this unconditionally.
void TestRegistry::dropChannel(const QByteArray &sessionId)
{
    auto it = m_channels.find(sessionId);
    if (it == m_channels.end())
        return;
    zemvoServerSessionFree(&it->state);
    m_channels.erase(it);
}

// Searches account by account, as there is no index by app id. A null string means that no account
// has the device.
QString TestRegistry::ownerOfApp(const QString &appId) const
{
    for (auto it = m_accounts.cbegin(); it != m_accounts.cend(); ++it) {
        if (it->apps.contains(appId))
            return it.key();
    }
    return QString();
}

namespace {

// The index of the key to hand out: the oldest one-time key, else the
// newest fallback key; -1 when there is none.
int keyToHandOut(const TestRegistry::App &app)
{
    // Ids decide the age, not the place in the list. With one-time keys 7 and 5 and fallback keys
    // 2 and 3, the result is the index of key 5; once both one-time keys are used up, it is that
    // of fallback key 3.
    int oneTime = -1, fallback = -1;
    for (int i = 0; i < app.keys.size(); ++i) {
        const TestRegistry::Key &k = app.keys.at(i);
        if (k.fallback) {
            if (fallback < 0 || k.id > app.keys.at(fallback).id)
                fallback = i;
        } else if (oneTime < 0 || k.id < app.keys.at(oneTime).id) {
            oneTime = i;
        }
    }
    return oneTime >= 0 ? oneTime : fallback;
}

} // namespace

// Shows the key takeKey() would hand out next without using it up. When there is none, *key is
// left unchanged.
bool TestRegistry::nextKey(const App &app, Key *key)
{
    const int index = keyToHandOut(app);
    if (index < 0)
        return false;
    *key = app.keys.at(index);
    return true;
}

// Hands out a key and makes sure a one-time key is not given twice: it leaves the list at once and
// is noted in the journal. Returns false for an unknown account or device, or when no key is left.
bool TestRegistry::takeKey(const QString &serverIdHash, const QString &appId, Key *key)
{
    Account *a = account(serverIdHash);
    // Checked with contains() first, because operator[] would add an empty device for an unknown
    // id.
    if (!a || !a->apps.contains(appId))
        return false;
    App &app = a->apps[appId];
    const int index = keyToHandOut(app);
    if (index < 0)
        return false;
    *key = app.keys.at(index);
    // A fallback key may be handed out repeatedly, so it stays in the list and needs no journal
    // record.
    if (key->fallback)
        return true;
    app.keys.removeAt(index);
    // Asked before the append: only the first record of a batch queues a storeJournal(), and those
    // added before it runs share the same flush. With m_context as the receiver, Qt discards a
    // call still queued when that object is destroyed.
    if (!m_journal.hasWaiting())
        QMetaObject::invokeMethod(&m_context, [this] { storeJournal(); }, Qt::QueuedConnection);
    // Carries the four values forgetUsedKey() needs to find the key again at the next start.
    m_journal.append(QJsonObject{
        {"used", QJsonObject{{"user", serverIdHash}, {"app", appId}, {"id", key->id}, {"pub", key->pub}}}});
    return true;
}
