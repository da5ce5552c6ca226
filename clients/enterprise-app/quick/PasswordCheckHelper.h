#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <functional>

// Checks the signed-in user's password off the GUI thread (the check
// derives a key, which takes a while) and reports the result there. Only
// the newest check is reported: a check started while another runs
// replaces it.
class PasswordCheckHelper : public QObject
{
    Q_OBJECT
public:
    // True when the password is right; runs on a pool thread.
    using Check = std::function<bool(const QString &password)>;

    // The default check asks the active session.
    explicit PasswordCheckHelper(QObject *parent = nullptr);
    PasswordCheckHelper(Check check, QObject *parent);
    ~PasswordCheckHelper() override;

    Q_INVOKABLE void checkPassword(QString password);

signals:
    void passwordCheckResult(bool result);

public slots:
    void result();

private:
    Check m_check;
    QFuture<bool> m_future;
    QFutureWatcher<bool> m_watcher;
};
