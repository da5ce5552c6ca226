#pragma once

#include <QQmlAbstractUrlInterceptor>
#include <QReadWriteLock>
#include <QStringList>

class QQmlEngine;

// Keeps the QML engine to the program's own things: its resources (qrc:),
// its image providers (image:) and the local folders its QML comes from
// (the engine's import paths, Qt's QML modules). Anything else (http,
// https, ftp, data, a file elsewhere) is refused, so no text a peer chose,
// e.g. an <img> in a name, can make the window fetch from the network.
// The type loader calls it from its own thread: the folder list is locked.
class LocalUrlInterceptor : public QQmlAbstractUrlInterceptor
{
public:
    LocalUrlInterceptor() = default;

    // Gives the engine its interceptor, made for the engine's current import
    // paths, and a network access that refuses what the interceptor would
    // (see LocalNetworkAccessFactory); both go with the engine.
    static LocalUrlInterceptor *install(QQmlEngine *engine);

    // Lets the files under `folder` through as well (a window loaded from
    // files rather than from the resources).
    void allowFolder(const QString &folder);

    bool allows(const QUrl &url) const;
    QUrl intercept(const QUrl &url, DataType type) override;

private:
    mutable QReadWriteLock m_lock;
    QStringList m_folders; // absolute, clean, each ending in '/'
};
