#pragma once

// Links of the program's URL scheme.
//
// The scheme is registered for the user with a desktop entry that handles
// x-scheme-handler/<scheme>, made the user's default handler. The first
// instance listens on a per-user local socket; a second process started with
// a link hands the link over it (sendToRunningInstance) and can exit. Each
// valid link becomes the last deep link and is emitted with activate.
// Everything runs on the GUI thread.

#include <QObject>
#include <QString>
#include <QUrl>

class QLocalServer;
class QLocalSocket;

class ZemvoDeepLinkHandler : public QObject
{
    Q_OBJECT
public:
    // serverName: the local socket; empty selects defaultServerName(scheme).
    explicit ZemvoDeepLinkHandler(const QString &urlScheme, const QString &serverName = QString(),
                                  QObject *parent = nullptr);
    ~ZemvoDeepLinkHandler() override;

    // The per-user socket: in $XDG_RUNTIME_DIR when there is one, otherwise
    // a name carrying the user id in the temporary folder.
    static QString defaultServerName(const QString &urlScheme);
    // Hands url to the instance listening on serverName; true once that
    // instance acknowledged it.
    static bool sendToRunningInstance(const QString &serverName, const QUrl &url, int timeoutMs = 2000);

    bool isListening() const;
    QString serverName() const { return m_serverName; }

    static QUrl url();
    void setUrl(const QUrl &url);

    // Writes the desktop entry and the default-handler association.
    // Returns the entry's path, empty on failure.
    QString registerProtocol(const QString &executablePath, const QString &dataLocation);
    // The entry's text, as written by registerProtocol.
    QString desktopEntry(const QString &executablePath, const QString &dataLocation) const;

signals:
    void activate(const QUrl &url);

public slots:
    void onActivate(const QUrl &url);

private slots:
    void slotNewConnection();

private:
    bool listen();
    void readLink(QLocalSocket *socket);
    bool setDefaultHandler(const QString &entryName);

    QString m_urlScheme;
    QString m_serverName;
    QLocalServer *m_server = nullptr;
};
