#pragma once

// A signed-in core session over a real store for the row tests: an account
// generated with the crypto library, its key file protected by a password,
// the database keyed with the key text the core library derives from them,
// and the account row stored as registration stores it.

#include "AccountFixture.h"

#include <zemvocore/ZemvoCore.h>

#include <QByteArray>
#include <QString>

namespace RowTest {

inline const QString password = QStringLiteral("correct horse");
inline const QString deviceId = QStringLiteral("1000:machine-row-test");

using Account = AccountFixture::Account;

// A new account for the user name (sealed values and key file).
Account generateAccount(const QString &userName);
// Writes the key file and "ds.zmv" into the data directory, keys and opens
// the database, stores the account row; false on any failure.
bool createStore(const Account &account);
// Reads the key file and "ds.zmv" back and the account row, and opens the
// session with the password; it becomes the active session. The core
// library's status goes to `status` when given.
ZemvoSessionRef signIn(const QString &withPassword = password, int32_t *status = nullptr);
// Signs out, forgets listed rows, closes the database.
void signOut();

} // namespace RowTest
