#pragma once

#include "HeadlessCommand.h"

#include <QJsonObject>
#include <QMetaObject>
#include <QObject>
#include <QTimer>

// The driver's one-to-one commands over the runtime's one-to-one manager:
//   open-one-to-one <user>             the user picked from the directory,
//                                      validated with the server, then the
//                                      conversation found or made
//   delete-one-to-one <conversation>   deleted here and on the user's own
//                                      other devices
//   pin <conversation> <on | off>      pinned here and on those devices
//   conversation <conversation>        whether it exists, pinned, creator,
//                                      date and verification state
// Each answers when the manager reports the outcome (or after 30 s).
class HeadlessOneToOne : public QObject
{
    Q_OBJECT
public:
    explicit HeadlessOneToOne(QObject *parent = nullptr);

    static bool handles(const QString &name);
    void execute(const HeadlessCommand &command);

signals:
    void signalAnswer(QJsonObject answer);

private:
    void open(const QString &userId);
    void remove(const QString &vGroupID);
    void pin(const QString &vGroupID, bool pinned);
    // Answers once `done` holds (polled), or with the manager's error.
    void awaitOutcome(std::function<bool()> done, QJsonObject answer);
    void finish(QJsonObject answer);

    QTimer m_poll;
    QTimer m_timeout;
    QList<QMetaObject::Connection> m_connections;
    std::function<bool()> m_done;
    QJsonObject m_answer;
};
