/*
 * Reads the played accounts from a JSON file and works out, once per account, the two hashes by
 * which requests name it, so that a lookup only compares strings. load has to run before the
 * lookups. They return pointers into the account list, which a further load may move, or null when
 * no account matches.
 */
#include "TestAccounts.h"

#include "CFValues.h"

#include <zemvocore/ZemvoCore.h>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

QString TestAccounts::userIdHash(const QString &userId)
{
    const QByteArray name = userId.toLower().toUtf8();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // One digest takes the name 11759 times over; it is not a hash of hashes. A 10-byte name feeds
    // in 117590 bytes. Lowercasing first gives "Ann" and "ann" the same hash.
    for (int i = 0; i < 11759; ++i)
        hash.addData(name);
    return QString::fromLatin1(hash.result().toHex());
}

// Through the core library, so both ends compute it with the same code.
QString TestAccounts::serverHash(const QString &text)
{
    CFStringRef input = toString(text.toUtf8());
    CFStringRef hash = getServerHash(input);
    CFRelease(input);
    return takeString(hash);
}

bool TestAccounts::load(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + path;
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!document.isObject()) {
        *error = path + QStringLiteral(": ") + parseError.errorString();
        return false;
    }
    for (const QJsonValue &value : document.object().value("accounts").toArray()) {
        const QJsonObject entry = value.toObject();
        TestAccount account;
        account.userId = entry.value("userId").toString();
        // Stops the whole load; the accounts read before this one stay in the list, and the
        // network isn't set.
        if (account.userId.isEmpty()) {
            *error = path + QStringLiteral(": an account has no userId");
            return false;
        }
        account.serverIdHash = userIdHash(account.userId);
        account.statusHash = serverHash(account.userId);
        // The whole entry is kept, including its "userId".
        account.status = entry;
        m_accounts.append(account);
    }
    m_network = document.object().value("network").toObject();
    return true;
}

const TestAccount *TestAccounts::byServerIdHash(const QString &hash) const
{
    for (const TestAccount &account : m_accounts) {
        if (account.serverIdHash == hash)
            return &account;
    }
    return nullptr;
}

const TestAccount *TestAccounts::byStatusHash(const QString &hash) const
{
    for (const TestAccount &account : m_accounts) {
        if (account.statusHash == hash)
            return &account;
    }
    return nullptr;
}
