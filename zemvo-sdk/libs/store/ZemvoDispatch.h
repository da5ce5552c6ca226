#pragma once

#include <QObject>
#include <QString>

namespace ZemvoCore {

// Process-wide announcements of store events that open views follow; the
// object is built before main and lives until exit. messageExpired may be
// called from any thread; receivers on other threads get queued calls.
class ZemvoDispatch : public QObject
{
    Q_OBJECT

public:
    static ZemvoDispatch *instance();
    void messageExpired(const QString &msgid);

signals:
    void signalMessageExpired(QString msgid);
};

} // namespace ZemvoCore
