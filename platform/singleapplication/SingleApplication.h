#pragma once

// One running instance per user.
//
// The first start takes a lock file in the user's runtime folder and listens
// on a local socket beside it that only this user may open. A later start
// of the same program by the same user finds the lock taken, connects to
// the socket (retrying for at most `timeout` ms while the first instance
// comes up), announces itself and ends the process with exit code 0 inside
// this constructor; the first instance then emits instanceStarted(). A lock
// that can be neither taken nor found held (for example an unwritable
// runtime folder) ends the process with exit code 1.

#include <QApplication>
#include <QLockFile>

#include <memory>

class QLocalServer;

class SingleApplication : public QApplication
{
    Q_OBJECT
public:
    enum Mode {
        User = 1 << 0,
        ExcludeAppVersion = 1 << 3,
        ExcludeAppPath = 1 << 4,
    };
    Q_DECLARE_FLAGS(Options, Mode)

    // Only per-user instances without a secondary instance are offered:
    // allowSecondary must be false and options must hold User.
    SingleApplication(int &argc, char **argv, bool allowSecondary = false, Options options = Mode::User,
                      int timeout = 1000);
    ~SingleApplication() override;

    bool isPrimary() const { return m_server != nullptr; }
    // The per-user key: application name and user name, with the
    // application version and path unless excluded.
    static QString instanceKey(Options options);

signals:
    void instanceStarted();

private slots:
    void slotNewConnection();

private:
    static QString runtimeFolder();
    void startPrimary(const QString &serverName);
    [[noreturn]] static void announceAndExit(const QString &serverName, int timeout);

    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(SingleApplication::Options)
