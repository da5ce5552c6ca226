#pragma once

#include "HeadlessCalls.h"
#include "HeadlessBackup.h"
#include "HeadlessCommand.h"
#include "HeadlessDeviceLink.h"
#include "HeadlessEdits.h"
#include "HeadlessFiles.h"
#include "HeadlessBurst.h"
#include "HeadlessSavedItems.h"
#include "HeadlessOneToOne.h"
#include "HeadlessRooms.h"
#include "HeadlessVerification.h"
#include "HeadlessOptions.h"
#include "ZemvoManualCallClock.h"
#include "ZemvoMessageMetadata.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QQueue>
#include <QSet>
#include <QTimer>

#include <memory>

class ZemvoRequestContext;

// Runs the client's runtime without a window and drives it from standard
// input: one command per line, one JSON object per line on standard output
// for each answer and event. Commands run one at a time in arrival order;
// lines that arrive meanwhile wait their turn. Every step is a call of the
// runtime's facade or a request context handed to it.
//
// Lines on standard output:
//   {"type":"ready", ...}                  the runtime is up
//   {"type":"answer","command":..., ...}   a command's outcome, with the
//                                          events seen while it ran
//   {"type":"event","event":..., ...}      an event outside any command
//   {"type":"error", ...}                  a line that is not a command
class HeadlessDriver : public QObject
{
    Q_OBJECT
public:
    explicit HeadlessDriver(const HeadlessOptions &options, QObject *parent = nullptr);

    // Starts the runtime on the data directory and points it at the
    // server; false (with the reason) when that fails.
    bool start(QString *error);

signals:
    // The driver quit; the runtime is stopped and the store closed.
    void signalFinished(int exitCode);

public slots:
    void slotLine(const QString &line);
    void slotLineTooLong();
    void slotEndOfInput();

private:
    void startCalls();
    bool configureServer(QString *error);
    void connectServiceEvents();
    void runNext();
    void execute(const HeadlessCommand &command);
    void registerUser(const QString &user, const QString &password, bool newUser);
    void login(const QString &user, const QString &password);
    void validate(const QString &user);
    void open(const QString &user);
    void guard(const QString &vGroupID);
    void send(const QString &to, const QString &text, const ZemvoMessageMetadata &metadata = ZemvoMessageMetadata());
    void sendTable(const QString &to, const QString &json);
    void waitMessages(int count, int timeoutMs);
    void slotPollMessages();
    void listMessages(const QString &conversation);
    void logout();
    void quit();
    // Hands the context to the task service; its completion answers the
    // command through `finish`.
    template <class Context>
    void submit(Context *context);
    void finish(ZemvoRequestContext *context, QJsonObject answer);
    void startMessaging(QJsonObject outcome);
    void startReceiving(QJsonObject outcome);
    void answer(QJsonObject answer);
    void event(const QJsonObject &event);

    HeadlessOptions m_options;
    QQueue<QString> m_pending;
    QString m_running; // the command being executed; empty when idle
    QJsonArray m_events;
    // wait-messages: received messages already reported (or stored before
    // the sign-in), the wanted count and the time it gives up.
    QSet<QString> m_reported;
    int m_waitCount = 0;
    qint64 m_waitDeadline = 0;
    QTimer m_poll;
    std::unique_ptr<ZemvoCore::ZemvoManualCallClock> m_callClock;
    std::unique_ptr<HeadlessCalls> m_calls;
    QTimer m_messagingTimeout;
    QMetaObject::Connection m_messagingStarted;
    HeadlessBackup m_backup;
    HeadlessDeviceLink m_deviceLink;
    HeadlessOneToOne m_oneToOne;
    HeadlessBurst m_burst;
    HeadlessRooms m_rooms;
    HeadlessFiles m_files;
    HeadlessSavedItems m_savedItems;
    HeadlessEdits m_edits;
    HeadlessVerification m_verification;
    bool m_inputEnded = false;
    bool m_finished = false;
};
