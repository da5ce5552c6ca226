#pragma once

// The single sign-on work flow's part on a device of the account that
// approves a device being added: it hands the new device the account's
// root keys and, when the new device takes one, a device backup of this
// device's contacts, conversations and messages, in one push to the server.
// While the backup is built the push channel is logged out (nothing new is
// received into the store being copied); the controller logs it in again
// when the hand-over ended. GUI thread; the backup job runs on the database
// worker.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class DeviceLinkKeys;
class ZemvoDatabaseBackupContext;
class ZemvoPushNewDeviceContext;

class ZemvoOIDCWorkFlow : public QObject
{
    Q_OBJECT
public:
    // The edition's copy text of a key ("newDeviceNotAdded", ...), empty
    // when the edition has none.
    using CopyText = std::function<QString(const QString &key)>;

    explicit ZemvoOIDCWorkFlow(QObject *parent = nullptr);
    ~ZemvoOIDCWorkFlow() override;

    void setCopyText(CopyText copyText) { m_copyText = std::move(copyText); }
    bool isPushing() const { return m_pushing; }

public slots:
    // infoText: the new device's code (blanks between its groups are
    // ignored); acceptBackup: the new device takes a device backup.
    void slotSSOPushDeviceInfo(QString infoText, bool acceptBackup);

signals:
    void signalDeviceSyncProgress(const QString &title, const QString &text);
    void signalDeviceSyncError(const QString &title, const QString &text);
    // The hand-over ended (ok: the server took it); the progress goes, and
    // with loggedOut the push channel waits to be logged in again.
    void signalDeviceSyncEnded(bool ok, bool loggedOut);

private:
    void backupDone(ZemvoDatabaseBackupContext *job, const QByteArray &devicePayload);
    void push(const QByteArray &devicePayload, const QByteArray &messagePayload);
    void pushDone(ZemvoPushNewDeviceContext *context);
    void fail(const QString &text);
    QString copyText(const QString &key, const QString &fallback) const;

    std::unique_ptr<DeviceLinkKeys> m_keys;
    CopyText m_copyText;
    bool m_pushing = false;
    bool m_loggedOut = false;
};
