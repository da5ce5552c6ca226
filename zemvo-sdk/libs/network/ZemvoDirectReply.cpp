#include "ZemvoDirectReply.h"

#include "ZemvoHttpAnswerParser.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>

namespace {

// The error Qt's own HTTP replies give an answer with this status.
QNetworkReply::NetworkError errorForStatus(int status)
{
    switch (status) {
    case 400: return QNetworkReply::ProtocolInvalidOperationError;
    case 401: return QNetworkReply::AuthenticationRequiredError;
    case 403: return QNetworkReply::ContentAccessDenied;
    case 404: return QNetworkReply::ContentNotFoundError;
    case 405: return QNetworkReply::ContentOperationNotPermittedError;
    case 407: return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409: return QNetworkReply::ContentConflictError;
    case 410: return QNetworkReply::ContentGoneError;
    case 418: return QNetworkReply::ProtocolInvalidOperationError;
    case 500: return QNetworkReply::InternalServerError;
    case 501: return QNetworkReply::OperationNotImplementedError;
    case 503: return QNetworkReply::ServiceUnavailableError;
    default:
        if (status > 500)
            return QNetworkReply::UnknownServerError;
        return status >= 400 ? QNetworkReply::UnknownContentError : QNetworkReply::NoError;
    }
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QUrl locationOf(const QByteArray &field)
{
    QUrl url(QString::fromUtf8(field));
    if (!url.isValid())
        url = QUrl(QString::fromLatin1(field));
    return url;
}

} // namespace

ZemvoDirectReply::ZemvoDirectReply(const QNetworkRequest &request, const QByteArray &message, QObject *parent)
    : QNetworkReply(parent)
    , m_message(message)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(QNetworkAccessManager::PostOperation);
    open(QIODevice::ReadOnly);
}

bool ZemvoDirectReply::connectionEncrypted(const QSslConfiguration &configuration)
{
    m_tls = configuration;
    setAttribute(QNetworkRequest::ConnectionEncryptedAttribute, true);
    emit encrypted();
    return isRunning();
}

void ZemvoDirectReply::handshakeErrors(const QList<QSslError> &errors)
{
    // Never ignored: the connection fails, and the listeners log why.
    emit sslErrors(errors);
}

void ZemvoDirectReply::answered(const ZemvoHttpAnswerParser &answer, const QSslConfiguration &configuration)
{
    if (!isRunning())
        return;
    m_tls = configuration;
    setAttribute(QNetworkRequest::ConnectionEncryptedAttribute, true);
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, answer.status());
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, answer.reason());
    takeFields(answer.headers());
    if (isRedirect(answer.status()))
        setAttribute(QNetworkRequest::RedirectionTargetAttribute, locationOf(rawHeader("Location")));
    saveCookies();
    m_body = answer.body();
    const NetworkError error = errorForStatus(answer.status());
    if (error != NoError) {
        setError(error, tr("Error transferring %1 - server replied: %2")
                            .arg(url().toString(), QString::fromLatin1(answer.reason())));
    }
    emit metaDataChanged();
    if (!m_body.isEmpty()) {
        emit downloadProgress(m_body.size(), m_body.size());
        emit readyRead();
    }
    if (error != NoError)
        emit errorOccurred(error);
    finish();
}

// A field named more than once is one value, as Qt's stack gives it:
// cookies one per line, other values joined by commas; of several
// locations the last holds.
void ZemvoDirectReply::takeFields(const QList<ZemvoHttpAnswerParser::Header> &fields)
{
    for (const ZemvoHttpAnswerParser::Header &field : fields) {
        QByteArray value = rawHeader(field.first);
        if (field.first.compare("location", Qt::CaseInsensitive) == 0)
            value.clear();
        if (!value.isEmpty())
            value += field.first.compare("set-cookie", Qt::CaseInsensitive) == 0 ? "\n" : ", ";
        setRawHeader(field.first, value + field.second);
    }
}

// The manager's cookie jar learns the answer's cookies, as with Qt's stack.
void ZemvoDirectReply::saveCookies()
{
    QNetworkAccessManager *owner = manager();
    if (!owner || request().attribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Automatic).toInt()
                      != QNetworkRequest::Automatic)
        return;
    const auto cookies = header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
    if (!cookies.isEmpty() && owner->cookieJar())
        owner->cookieJar()->setCookiesFromUrl(cookies, url());
}

void ZemvoDirectReply::failed(QNetworkReply::NetworkError error, const QString &text)
{
    if (!isRunning())
        return;
    setError(error, text);
    emit errorOccurred(error);
    finish();
}

void ZemvoDirectReply::abort()
{
    if (!isRunning())
        return;
    setError(OperationCanceledError, tr("Operation canceled"));
    emit abandoned(this);
    emit errorOccurred(OperationCanceledError);
    finish();
}

void ZemvoDirectReply::finish()
{
    setFinished(true);
    emit finished();
}

qint64 ZemvoDirectReply::bytesAvailable() const
{
    return m_body.size() - m_read + QNetworkReply::bytesAvailable();
}

qint64 ZemvoDirectReply::readData(char *data, qint64 maxSize)
{
    const qint64 count = qMin(maxSize, qint64(m_body.size()) - m_read);
    if (count <= 0)
        return isFinished() ? -1 : 0;
    memcpy(data, m_body.constData() + m_read, size_t(count));
    m_read += count;
    return count;
}

void ZemvoDirectReply::sslConfigurationImplementation(QSslConfiguration &configuration) const
{
    configuration = m_tls;
}
