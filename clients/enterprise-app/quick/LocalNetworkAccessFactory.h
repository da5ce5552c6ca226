#pragma once

#include <QQmlNetworkAccessManagerFactory>

#include <memory>

class LocalUrlInterceptor;

// The network access of the QML engine: managers that refuse every request
// the interceptor would not let through. The interceptor alone does not
// guard everything: Qt Quick fetches the images of a styled or rich text
// (an <img> in a name) through the engine's network access, not through
// the interceptor.
class LocalNetworkAccessFactory : public QQmlNetworkAccessManagerFactory
{
public:
    // The managers share the interceptor, so it outlives any of them.
    explicit LocalNetworkAccessFactory(std::shared_ptr<const LocalUrlInterceptor> interceptor);

    // Called by the engine on its loader and image threads.
    QNetworkAccessManager *create(QObject *parent) override;

private:
    std::shared_ptr<const LocalUrlInterceptor> m_interceptor;
};
