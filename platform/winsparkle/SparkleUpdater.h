#pragma once

#include "AppcastReader.h"
#include "winsparkle.h"

#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

Q_DECLARE_LOGGING_CATEGORY(lcSparkle)

// What the host registered before the updater started.
struct SparkleSettings {
    QUrl appcastUrl;
    QString buildVersion;
    QString companyName;
    QString appName;
    QString appVersion;
    QString publicKey;
    QString downloadDirectory;
    win_sparkle_did_find_update_callback_t didFindUpdate = nullptr;
    win_sparkle_did_not_find_update_callback_t didNotFindUpdate = nullptr;
    win_sparkle_error_callback_t error = nullptr;
};

// One update check at a time, on the updater's thread: the feed, then the
// newer release's package, whose signature must verify before the release
// is reported found; the verified package is kept privately and its folder
// handed to the desktop. Every other outcome reports not found or an error.
class SparkleUpdater : public QObject
{
    Q_OBJECT
public:
    // A package larger than this is refused (it is checked in memory).
    static constexpr qint64 kMaxPackageBytes = 512LL * 1024 * 1024;

    explicit SparkleUpdater(const SparkleSettings &settings, QObject *parent = nullptr);

public slots:
    void check();

private:
    void get(const QUrl &url, void (SparkleUpdater::*finished)());
    void feedFinished();
    void packageFinished();
    bool takeReply(QByteArray &body);
    void refuse(const QString &why);
    bool keepPackage(const QByteArray &package, QString *path);
    void handToDesktop(const QString &path);

    SparkleSettings m_settings;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    AppcastRelease m_release;
};
