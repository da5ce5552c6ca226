#include "CoreRegistrationClient.h"

#include <zemvocore/ZemvoCore.h>
#include <zemvocore/ZemvoCoreRegistration.h>

#include <QEventLoop>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTimer>

namespace nettest {

namespace {

CFStringRef text(const QString &value)
{
    if (value.isEmpty())
        return nullptr;
    const QByteArray utf8 = value.toUtf8();
    return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(utf8.constData()), utf8.size(),
                                   kCFStringEncodingUTF8, false);
}

CFDataRef data(const QByteArray &bytes)
{
    return bytes.isEmpty() ? nullptr
                           : CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(bytes.constData()), bytes.size());
}

QByteArray takeText(CFStringRef value)
{
    if (!value)
        return QByteArray();
    QByteArray out(int(CFStringGetMaximumSizeForEncoding(CFStringGetLength(value), kCFStringEncodingUTF8)) + 1, '\0');
    const bool ok = CFStringGetCString(value, out.data(), out.size(), kCFStringEncodingUTF8);
    CFRelease(value);
    return ok ? QByteArray(out.constData()) : QByteArray();
}

void release(CFTypeRef value)
{
    if (value)
        CFRelease(value);
}

QByteArray post(NetworkTestServer &server, const QString &path, const QByteArray &secure, const QByteArray &id)
{
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(server.baseUrl() + path));
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates({server.caCertificate()});
    request.setSslConfiguration(configuration);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Zemvo Desktop"));
    request.setRawHeader("Authorization", "Basic " + basicCredential.toBase64());
    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto &[name, body] : {std::pair{QByteArray("json_secure"), secure}, std::pair{QByteArray("json_id"), id}}) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, QByteArray("form-data; name=\"") + name + '"');
        part.setBody(body);
        form->append(part);
    }
    QNetworkReply *reply = manager.post(request, form);
    form->setParent(reply);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray answer = reply->isFinished() ? reply->readAll() : QByteArray();
    delete reply;
    return answer;
}

// One step: the request text, the answer read by the registration.
template <class Reader>
void step(NetworkTestServer &server, ZemvoRegistrationRef reg, const QString &path, const QByteArray &request,
          Reader read)
{
    const QByteArray id = takeText(zemvoRegistrationGetPayloadId(reg));
    CFDataRef answer = data(post(server, path, request, id));
    read(answer);
    release(answer);
}

} // namespace

int registerCoreDevice(NetworkTestServer &server, const QString &user, const QString &deviceId, bool newUser,
                       const QString &password)
{
    ZemvoRegistrationRef reg = nullptr;
    CFStringRef d = text(deviceId), u = text(user), p = text(password), label = text(QStringLiteral("Test device"));
    int32_t status = zemvoInitEnterpriseRegistration(&reg, d, newUser, nullptr, !newUser, 0, 0, u, nullptr, nullptr,
                                                     nullptr);
    if (status == 1)
        status = zemvoUpdateRegistration(reg, u, p, 4, label, nullptr, 0);
    for (CFTypeRef o : {CFTypeRef(d), CFTypeRef(u), CFTypeRef(p), CFTypeRef(label)})
        release(o);
    int32_t api = -100;
    if (status == 1)
        step(server, reg, QStringLiteral("/registerUserCheck.php"),
             takeText(zemvoCheckRegistrationGetSaltString(reg, &status)),
             [&](CFDataRef answer) { zemvoRegistrationCheckGetSaltProcessResult(reg, answer, &api); });
    if (api == 0)
        step(server, reg, QStringLiteral("/registerUserCheck.php"), takeText(zemvoCheckRegistrationString(reg, &status)),
             [&](CFDataRef answer) {
                 if (zemvoCheckRegistrationProcessResult(reg, answer, &api) != 1)
                     api = -19;
             });
    ZemvoRegistrationReceipt *receipt = api == 0 ? zemvoCommitRegistration(reg, &status) : nullptr;
    if (receipt) {
        step(server, reg, QStringLiteral("/registerUser.php"),
             takeText(CFStringRef(CFRetain(receipt->requestString))),
             [&](CFDataRef answer) { api = zemvoRegistrationProcessResult(reg, answer); });
        zemvoRegistrationReceiptFree(&receipt);
    } else if (api == 0) {
        api = status;
    }
    zemvoRegistrationFree(&reg);
    return api;
}

} // namespace nettest
