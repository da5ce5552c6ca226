#pragma once

// What registering and signing in with the core library straight against
// the test server share: core values made of Qt values and read back, and
// one step's form posted the way the client posts it.

#include "NetworkTestServer.h"

#include <CoreFoundation/CoreFoundation.h>
#include <zemvocore/ZemvoCoreRegistration.h>

#include <QByteArray>
#include <QString>

class QNetworkAccessManager;

namespace nettest::corestep {

// Null for an empty value; the caller releases the rest.
CFStringRef text(const QString &value);
CFDataRef data(const QByteArray &bytes);
// The UTF-8 text of a value the core library handed over, which is
// released; empty for null.
QByteArray takeUtf8(CFStringRef value);
// Null is ignored.
void release(CFTypeRef value);

// An enterprise registration of the device begun for the user (a new one,
// or another device of the account) and given the password and the
// device's label; the core's status goes to `status`. The caller frees it.
ZemvoRegistrationRef beginRegistration(const QString &user, const QString &deviceId, bool newUser,
                                       const QString &password, const QString &label, int32_t *status);

// Posts the step (its "json_secure" and "json_id" form fields) to the
// server's path with the client's user agent and credential, trusting only
// the server's authority; the answer, empty when none came within 30 s.
QByteArray post(QNetworkAccessManager &manager, NetworkTestServer &server, const QString &path,
                const QByteArray &secure, const QByteArray &id);

} // namespace nettest::corestep
