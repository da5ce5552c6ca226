/*
 * Registers a device with the test server by running the core's whole exchange.
 * registerCoreDevice() posts up to three times in a fixed order: salt, check, then the
 * registration itself. Each answer goes through step() to a reader that sets api, and a value
 * other than 0 skips the posts that follow.
 */
#include "CoreRegistrationClient.h"

#include "CoreRegistrationSteps.h"

#include <zemvocore/ZemvoCore.h>
#include <zemvocore/ZemvoCoreRegistration.h>

#include <QNetworkAccessManager>
#include <QNetworkProxy>

namespace nettest {

namespace {

using corestep::data;
using corestep::release;
using corestep::takeUtf8;

QByteArray post(NetworkTestServer &server, const QString &path, const QByteArray &secure, const QByteArray &id)
{
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    return corestep::post(manager, server, path, secure, id);
}

// One step: the request text, the answer read by the registration.
template <class Reader>
void step(NetworkTestServer &server, ZemvoRegistrationRef reg, const QString &path, const QByteArray &request,
          Reader read)
{
    // The request text is an argument and so was built before this line; the id is read as it
    // stands after that.
    const QByteArray id = takeUtf8(zemvoRegistrationGetPayloadId(reg));
    CFDataRef answer = data(post(server, path, request, id));
    read(answer);
    release(answer);
}

} // namespace

int registerCoreDevice(NetworkTestServer &server, const QString &user, const QString &deviceId, bool newUser,
                       const QString &password)
{
    int32_t status = 0;
    ZemvoRegistrationRef reg =
        corestep::beginRegistration(user, deviceId, newUser, password, QStringLiteral("Test device"), &status);
    // Stays the result when beginRegistration() does not report 1, as no post is made then.
    int32_t api = -100;
    if (status == 1)
        step(server, reg, QStringLiteral("/registerUserCheck.php"),
             takeUtf8(zemvoCheckRegistrationGetSaltString(reg, &status)),
             [&](CFDataRef answer) { zemvoRegistrationCheckGetSaltProcessResult(reg, answer, &api); });
    if (api == 0)
        step(server, reg, QStringLiteral("/registerUserCheck.php"), takeUtf8(zemvoCheckRegistrationString(reg, &status)),
             [&](CFDataRef answer) {
                 // api is still 0 from the salt step, so a refusal must overwrite it or the commit
                 // below would go ahead.
                 if (zemvoCheckRegistrationProcessResult(reg, answer, &api) != 1)
                     api = -19;
             });
    ZemvoRegistrationReceipt *receipt = api == 0 ? zemvoCommitRegistration(reg, &status) : nullptr;
    if (receipt) {
        step(server, reg, QStringLiteral("/registerUser.php"),
             takeUtf8(CFStringRef(CFRetain(receipt->requestString))),
             [&](CFDataRef answer) { api = zemvoRegistrationProcessResult(reg, answer); });
        zemvoRegistrationReceiptFree(&receipt);
    } else if (api == 0) {
        api = status;
    }
    zemvoRegistrationFree(&reg);
    return api;
}

} // namespace nettest
