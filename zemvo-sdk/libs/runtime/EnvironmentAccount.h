#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What EnvironmentMgr keeps outside the runtime library: the signed-in
// account's values (its user settings "envJson" and the compliance bot),
// the saving of that row, and the server's registration keys in the core
// library. The session implements it; a manager made without one has no
// account and sets no keys.
class EnvironmentAccount
{
public:
    virtual ~EnvironmentAccount() = default;

    virtual bool isSignedIn() const = 0;
    // The account row's value of that column; empty when there is none.
    virtual QByteArray accountValue(const QString &column) const = 0;
    // Stores a value in the account row and marks the row dirty.
    virtual void setAccountValue(const QString &column, const QByteArray &value) = 0;
    virtual bool saveAccount() = 0;
    // False when a key does not import (the keys set before stay).
    virtual bool setServerKeys(const QStringList &keys) = 0;
};
