#pragma once

#include "AutoUpdater.h"

#include <QObject>
#include <QString>

// The application's updater over the WinSparkle interface. At most one
// exists (the controller's); the updater's callbacks reach it through a
// process-wide pointer and arrive on the updater's own thread, so they
// become signals that cross to GUI objects queued.
class ZemvoWinSparkle : public QObject, public AutoUpdater
{
    Q_OBJECT
public:
    // signingKey: Base64 of the maker's Ed25519 public key; a package it does
    // not verify is never offered. downloadDirectory: where verified packages
    // are kept (empty: the user's cache folder).
    ZemvoWinSparkle(const QString &feedUrl, const QString &signingKey,
                    const QString &downloadDirectory = QString(), QObject *parent = nullptr);
    ~ZemvoWinSparkle() override;

    void checkForUpdates() override;

    QString feedUrl() const { return m_feedUrl; }

    static ZemvoWinSparkle *instance();

signals:
    void signalUpdateNotFound();
    void signalUpdateFound();
    void signalUpdateCancelled();
    void signalShutdownRequest();
    void signalError();

private:
    static int canShutdown();
    static void didFindUpdate();
    static void didNotFindUpdate();
    static void onError();
    static void shutdownRequest();
    static void updateCancelled();

    QString m_feedUrl;
};
