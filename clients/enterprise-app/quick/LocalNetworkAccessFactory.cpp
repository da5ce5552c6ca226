#include "LocalNetworkAccessFactory.h"

#include "LocalUrlInterceptor.h"
#include "ZemvoQuickLog.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace {

// A request to a URL outside the program fails at once, before any socket.
class RefusingAccessManager : public QNetworkAccessManager
{
public:
    RefusingAccessManager(std::shared_ptr<const LocalUrlInterceptor> interceptor, QObject *parent)
        : QNetworkAccessManager(parent)
        , m_interceptor(std::move(interceptor))
    {
    }

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override
    {
        const QUrl &url = request.url();
        if (m_interceptor->allows(url))
            return QNetworkAccessManager::createRequest(op, request, outgoingData);
        qCWarning(lcQuick).noquote() << QStringLiteral("refused a QML fetch outside the program: %1")
                                            .arg(url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment |
                                                              QUrl::RemoveUserInfo));
        // An empty URL has no scheme: the reply is an error, and no
        // connection is made.
        return QNetworkAccessManager::createRequest(op, QNetworkRequest(QUrl()), nullptr);
    }

private:
    const std::shared_ptr<const LocalUrlInterceptor> m_interceptor;
};

} // namespace

LocalNetworkAccessFactory::LocalNetworkAccessFactory(std::shared_ptr<const LocalUrlInterceptor> interceptor)
    : m_interceptor(std::move(interceptor))
{
}

QNetworkAccessManager *LocalNetworkAccessFactory::create(QObject *parent)
{
    return new RefusingAccessManager(m_interceptor, parent);
}
