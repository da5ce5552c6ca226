/*
 * Opens a sealed configuration and decides whether it can be used. unseal turns the bytes into
 * text, read parses that text into a JSON object and passes it to check, which can also be called
 * alone on an object already at hand. A failed unseal reaches read as an empty text and gets its
 * own message there. The checks stop at the first failure, which sets one translated message and
 * returns false.
 */
#include "BootstrapDocument.h"

#include "ZemvoAccount.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSslCertificate>

namespace {

// A free function, because the class is no QObject and has no tr of its own; the fixed context
// keeps the messages under the class name for translators.
QString tr(const char *text)
{
    return QCoreApplication::translate("BootstrapDocument", text);
}

// A pin is a certificate in PEM, or the Base64 of its DER body alone.
bool isCertificate(const QString &text)
{
    const QByteArray bytes = text.trimmed().toLatin1();
    if (bytes.startsWith("-----BEGIN CERTIFICATE-----"))
        return !QSslCertificate(bytes, QSsl::Pem).isNull();
    // fromBase64 skips characters outside its alphabet, so line breaks inside the text do no harm.
    // Bytes that are no certificate give a null one.
    return !QSslCertificate(QByteArray::fromBase64(bytes), QSsl::Der).isNull();
}

// An empty array fails just as a blank or non-text entry does. With a null valid, any entry that
// is not blank will do.
bool isTextList(const QJsonValue &value, bool (*valid)(const QString &))
{
    if (!value.isArray() || value.toArray().isEmpty())
        return false;
    for (const QJsonValue &entry : value.toArray())
        if (!entry.isString() || entry.toString().trimmed().isEmpty() || (valid && !valid(entry.toString())))
            return false;
    return true;
}

bool hasType(const QJsonObject &document, const char *key, QJsonValue::Type type)
{
    const QJsonValue value = document.value(QLatin1String(key));
    // A missing key passes, so required values need a test of their own in check. An explicit JSON
    // null is not missing: its type is Null, and it fails.
    return value.isUndefined() || value.type() == type;
}

bool typesHold(const QJsonObject &document)
{
    for (const char *key : {"username", "inviteCode", "serviceHost", "regToken", "companyId", "censorshipProxyConfig",
                            "censorshipProxyConfigTimestamp"})
        if (!hasType(document, key, QJsonValue::String))
            return false;
    for (const char *key : {"requireEmailVerification", "requirePhoneVerification", "requireVideoVerification",
                            "userManagedCredentials", "enableOpenAccessOption", "forceOpenAccess", "randomizeDomains",
                            "isCertificatePinning", "checkForUpdates"})
        if (!hasType(document, key, QJsonValue::Bool))
            return false;
    return hasType(document, "usernameMode", QJsonValue::Double)
           && hasType(document, "passwordRequirements", QJsonValue::Object);
}

} // namespace

bool BootstrapDocument::isServiceHost(const QString &host)
{
    return !host.isEmpty() && !host.contains(QRegularExpression(QStringLiteral("[/@?#\\s\\\\]")));
}

QString BootstrapDocument::unseal(const QByteArray &file, const QString &passphrase)
{
    return passphrase.isEmpty() ? QString() : ZemvoCore::decryptConfiguration(passphrase, file);
}

bool BootstrapDocument::read(QString text, QJsonObject *document, QString *error)
{
    if (text.isEmpty()) {
        *error = tr("The bootstrap file cannot be opened: the password is wrong or the file is damaged.");
        return false;
    }
    QJsonParseError parse;
    const QJsonDocument json = QJsonDocument::fromJson(text.toUtf8(), &parse);
    // Overwritten before the parse result is looked at, so the path that refuses the document
    // passes here too.
    text.fill(QChar(0));
    if (parse.error != QJsonParseError::NoError || !json.isObject()) {
        *error = tr("The bootstrap file is not valid.");
        return false;
    }
    *document = json.object();
    return check(*document, error);
}

bool BootstrapDocument::check(const QJsonObject &document, QString *error)
{
    const QJsonValue certificates = document.value(QStringLiteral("serviceSSLKeys"));
    const QJsonValue keys = document.value(QStringLiteral("serviceRegKeys"));
    // The types come first because the conversions used afterwards hide a wrong one: toBool on the
    // text "true" gives false, and pinning would silently count as off.
    if (!typesHold(document) || !isServiceHost(document.value(QStringLiteral("serviceHost")).toString().trimmed())
        || document.value(QStringLiteral("regToken")).toString().trimmed().isEmpty()
        || (!keys.isUndefined() && !isTextList(keys, nullptr))) {
        *error = tr("The bootstrap file is not valid.");
        return false;
    }
    // An empty list is refused here, so the pinning test below only has to ask whether the key is
    // there at all.
    if (!certificates.isUndefined() && !isTextList(certificates, isCertificate)) {
        *error = tr("The bootstrap file's certificates are not valid.");
        return false;
    }
    // Pinning without a certificate would refuse every server.
    if (document.value(QStringLiteral("isCertificatePinning")).toBool() && certificates.isUndefined()) {
        *error = tr("The bootstrap file pins its server but names no certificate.");
        return false;
    }
    // A compliance bot reads every conversation: the people of this
    // computer must agree to it first, and this program has no such notice.
    if (document.contains(QStringLiteral("compliance"))) {
        *error = tr("The bootstrap file configures a compliance service, which this program does not support.");
        return false;
    }
    return true;
}
