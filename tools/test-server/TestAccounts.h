#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

// The accounts and the network configuration the server plays, read from a
// JSON file (docs/test-server.md gives its shape).
struct TestAccount {
    QString userId;
    QString serverIdHash; // who the account is to the server: the user ID hash
    QString statusHash;   // the server hash of the user ID, as status requests name users
    QJsonObject status;   // the fields a status answer reports
};

class TestAccounts
{
public:
    bool load(const QString &path, QString *error);
    const TestAccount *byServerIdHash(const QString &hash) const;
    const TestAccount *byStatusHash(const QString &hash) const;
    const QJsonObject &network() const { return m_network; }
    const QList<TestAccount> &all() const { return m_accounts; }

    static QString userIdHash(const QString &userId);
    static QString serverHash(const QString &text);

private:
    QList<TestAccount> m_accounts;
    QJsonObject m_network;
};
