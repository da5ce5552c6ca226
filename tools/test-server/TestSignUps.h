#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>

// The sign-ups that prove an e-mail address with a code: the server "mails"
// a six-digit code to the address, and a sign-up that returns it gets a
// transaction to register the account with. The mail never leaves the
// server; a test reads it through the control interface, as a person reads
// their inbox. Three wrong codes and the code is void: a new one must be
// asked for.
class TestSignUps
{
public:
    enum Check { Accepted, WrongCode, NoCode };

    // A fresh code for the address, replacing an earlier one.
    void sendCode(const QString &address);
    // Accepted: the code is used up and *transaction names the sign-up.
    Check checkCode(const QString &address, const QString &code, QString *transaction);
    // {"address": "code", ...}: the mailbox of every address waiting.
    QJsonObject mailbox() const;

    static constexpr int kAttempts = 3;

private:
    struct Pending {
        QString code;
        int wrongCodes = 0;
    };
    QMap<QString, Pending> m_pending; // by address, lower case
};
