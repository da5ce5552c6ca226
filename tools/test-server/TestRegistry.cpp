#include "TestRegistry.h"

#include <zemvocore/ZemvoServerRole.h>

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

TestRegistry::TestRegistry(const QString &stateDirectory)
    : m_path(stateDirectory + QStringLiteral("/registered-accounts.json"))
    , m_nonces(zemvoServerNoncesCreate())
{
    load();
}

TestRegistry::~TestRegistry()
{
    for (Channel &channel : m_channels)
        zemvoServerSessionFree(&channel.state);
    zemvoServerNoncesFree(&m_nonces);
}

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
        a.attemptsLeft = o.value("attemptsLeft").toInt(5);
        const QJsonObject apps = o.value("apps").toObject();
        for (auto app = apps.begin(); app != apps.end(); ++app)
            a.apps.insert(app.key(), app.value().toString());
        m_accounts.insert(it.key(), a);
    }
}

TestRegistry::Account *TestRegistry::account(const QString &serverIdHash)
{
    auto it = m_accounts.find(serverIdHash);
    return it == m_accounts.end() ? nullptr : &it.value();
}

void TestRegistry::store(const QString &serverIdHash, const Account &account)
{
    m_accounts.insert(serverIdHash, account);
}

bool TestRegistry::save()
{
    QJsonObject all;
    for (auto it = m_accounts.cbegin(); it != m_accounts.cend(); ++it) {
        QJsonObject apps;
        for (auto app = it->apps.cbegin(); app != it->apps.cend(); ++app)
            apps.insert(app.key(), app.value());
        all.insert(it.key(), QJsonObject{{"name", it->name},
                                         {"verifier", QString::fromLatin1(it->verifier.toHex())},
                                         {"rootPub", it->rootPub},
                                         {"rootKeysExported", it->rootKeysExported},
                                         {"recoveryProtected", it->recoveryProtected},
                                         {"attemptsLeft", it->attemptsLeft},
                                         {"apps", apps}});
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(all).toJson(QJsonDocument::Compact));
    return file.commit();
}

void TestRegistry::addChannel(const QByteArray &sessionId, const Channel &channel)
{
    dropChannel(sessionId);
    m_channels.insert(sessionId, channel);
}

TestRegistry::Channel *TestRegistry::channel(const QByteArray &sessionId)
{
    auto it = m_channels.find(sessionId);
    return it == m_channels.end() ? nullptr : &it.value();
}

void TestRegistry::dropChannel(const QByteArray &sessionId)
{
    auto it = m_channels.find(sessionId);
    if (it == m_channels.end())
        return;
    zemvoServerSessionFree(&it->state);
    m_channels.erase(it);
}

QString TestRegistry::ownerOfApp(const QString &appId) const
{
    for (auto it = m_accounts.cbegin(); it != m_accounts.cend(); ++it) {
        if (it->apps.contains(appId))
            return it.key();
    }
    return QString();
}
