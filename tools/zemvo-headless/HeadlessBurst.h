#pragma once

#include "HeadlessCommand.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QTimer>

// A burst of texts to one user, queued one after the other as fast as the
// event loop turns, as a script sending them would:
//   send-burst <to> <count> <text>   count texts ("<text> <n>"), answered
//                                    once every one is acknowledged or
//                                    failed (or after the time-out), with
//                                    the time from the first queued to the
//                                    last acknowledged, and to the last
//                                    handed to the runtime
class HeadlessBurst : public QObject
{
    Q_OBJECT
public:
    explicit HeadlessBurst(QObject *parent = nullptr);

    static bool handles(const QString &name);
    void execute(const HeadlessCommand &command);

    static constexpr int maxCount = 100000;

signals:
    void signalAnswer(QJsonObject answer);

private:
    void queueNext();
    void oneDone(bool ok);
    void finish(bool timedOut);

    QString m_to;
    QString m_text;
    int m_count = 0;
    QElapsedTimer m_clock;
    double m_queuedSeconds = 0; // until the last text was handed to the runtime
    QTimer m_timeout;
    int m_queued = 0;
    int m_acknowledged = 0;
    int m_failed = 0;
    QString m_refusal; // why the runtime refused a text; none queued after it
    bool m_running = false;
    bool m_queueing = false; // texts done while queueing wait for the count
};
