/*
 * Turns Qt values into core values and back, begins a registration and carries one step's form to
 * the test server. beginRegistration makes its strings with text and releases them itself, so only
 * the registration is left to the caller. post blocks in an event loop of its own until the answer
 * or the time limit comes, so a step reads as a plain call.
 */
#include "CoreRegistrationSteps.h"

#include <QEventLoop>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTimer>

namespace nettest::corestep {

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

QByteArray takeUtf8(CFStringRef value)
{
    if (!value)
        return QByteArray();
    // Room for the worst case plus the closing zero: 3 UTF-16 units take at most 9 bytes of UTF-8,
    // so the buffer gets 10.
    QByteArray out(int(CFStringGetMaximumSizeForEncoding(CFStringGetLength(value), kCFStringEncodingUTF8)) + 1, '\0');
    const bool ok = CFStringGetCString(value, out.data(), out.size(), kCFStringEncodingUTF8);
    CFRelease(value);
    // Copying from the bare pointer stops at the first zero byte, which drops the unused rest of
    // the buffer.
    return ok ? QByteArray(out.constData()) : QByteArray();
}

void release(CFTypeRef value)
{
    if (value)
        CFRelease(value);
}

ZemvoRegistrationRef beginRegistration(const QString &user, const QString &deviceId, bool newUser,
                                       const QString &password, const QString &label, int32_t *status)
{
    ZemvoRegistrationRef reg = nullptr;
    CFStringRef d = text(deviceId), u = text(user), p = text(password), l = text(label);
    *status = zemvoInitEnterpriseRegistration(&reg, d, newUser, nullptr, !newUser, 0, 0, u, nullptr, nullptr, nullptr);
    // Status 1 is success. After any other status the update is skipped, so the caller sees the
    // status of the step that failed.
    if (*status == 1)
        *status = zemvoUpdateRegistration(reg, u, p, 4, l, nullptr, 0);
    for (CFTypeRef o : {CFTypeRef(d), CFTypeRef(u), CFTypeRef(p), CFTypeRef(l)})
        release(o);
    return reg;
}

QByteArray post(QNetworkAccessManager &manager, NetworkTestServer &server, const QString &path,
                const QByteArray &secure, const QByteArray &id)
{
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
    // The form has to live while it is being sent; as the reply's child it is deleted with the
    // reply.
    form->setParent(reply);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    // The loop also ends on the timer, so an unfinished reply counts as no answer and its partial
    // bytes are dropped.
    const QByteArray answer = reply->isFinished() ? reply->readAll() : QByteArray();
    delete reply;
    return answer;
}

} // namespace nettest::corestep
