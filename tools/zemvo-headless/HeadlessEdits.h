#pragma once

#include "HeadlessCommand.h"

#include <QJsonObject>
#include <QMetaObject>
#include <QObject>
#include <QTimer>

// The driver's commands for edits of earlier messages, reactions and
// locations, over the runtime's edit and location managers:
//   edit <conversation> <message> <text>           a new text for one's own message
//   react <conversation> <message> <add | remove> <emoji or its decimal code>
//   share-location <conversation> <latitude> <longitude> <end of sharing> [message]
//                                                  a location (end 0: a single
//                                                  position); with a message, a
//                                                  live update of that location
//   message <conversation> <message>               the row as the window shows
//                                                  it: text, edited flag,
//                                                  reactions, cached location,
//                                                  and its sender's live position
//   check-reactions <conversation> <message>       from now on, every change of the
//                                                  message's reaction models is
//                                                  checked against Qt's model rules
//                                                  (a broken rule ends the driver)
// The sends answer once the server confirmed them and this device applied
// them (or after 30 s).
class HeadlessEdits : public QObject
{
    Q_OBJECT
public:
    explicit HeadlessEdits(QObject *parent = nullptr);

    static bool handles(const QString &name);
    void execute(const HeadlessCommand &command);

signals:
    void signalAnswer(QJsonObject answer);

private:
    void edit(const QStringList &arguments);
    void react(const QStringList &arguments);
    void shareLocation(const QStringList &arguments);
    void checkReactions(const QString &vGroupID, const QString &msgID);
    void describe(const QString &vGroupID, const QString &msgID);
    // Waits for the manager's report of the send it started; an error
    // text from the start answers at once.
    void awaitSent(const QString &error);
    void finish(QJsonObject answer);

    QTimer m_timeout;
    QList<QMetaObject::Connection> m_connections;
};
