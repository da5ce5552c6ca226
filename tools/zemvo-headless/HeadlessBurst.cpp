/*
 * Sends numbered texts to one user, one per turn of the event loop, and measures how long the
 * runtime takes to accept and to complete them. execute() checks the command and resets the
 * counters, queueNext() re-posts itself until the last text is handed over, and oneDone() counts
 * the completions. Whichever of the two sees the last one calls finish(), which sends the single
 * answer; the time-out calls it as well.
 */
#include "HeadlessBurst.h"

#include "ZemvoRuntime.h"
#include "ZemvoSendContext.h"

using ZemvoCore::ZemvoRuntime;

namespace {

// Long enough for a slow machine to send the largest burst a test asks for.
constexpr int kTimeoutMs = 600000;

} // namespace

HeadlessBurst::HeadlessBurst(QObject *parent)
    : QObject(parent)
{
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] { finish(true); });
}

bool HeadlessBurst::handles(const QString &name)
{
    return name == QLatin1String("send-burst");
}

void HeadlessBurst::execute(const HeadlessCommand &command)
{
    const QString to = command.arguments.at(0);
    bool numeric = false;
    const int count = command.arguments.at(1).toInt(&numeric);
    // toInt() clears the flag for text that is not a number and for values too large for an int.
    if (!numeric || count < 1 || count > maxCount) {
        emit signalAnswer({{"ok", false}, {"error", QStringLiteral("count must be 1 to %1").arg(maxCount)}});
        return;
    }
    if (ZemvoRuntime::signedInUserName().isEmpty()) {
        emit signalAnswer({{"ok", false}, {"error", QStringLiteral("not signed in")}});
        return;
    }
    m_to = to;
    m_text = command.arguments.at(2);
    m_count = count;
    m_queued = m_acknowledged = m_failed = 0;
    m_refusal.clear();
    m_running = true;
    m_queueing = true;
    m_timeout.start(kTimeoutMs);
    m_clock.start();
    queueNext();
}

// One text per turn of the event loop, as fast as the loop turns: what the
// runtime finishes on this thread (validations, acknowledgements) goes on
// between them, as it would while a script or a person keeps sending.
void HeadlessBurst::queueNext()
{
    // A queued turn can still arrive after the time-out has ended the burst.
    if (!m_running)
        return;
    if (m_queued < m_count && m_refusal.isEmpty()) {
        QString error;
        const auto context = ZemvoRuntime::sendText(
            m_to, m_text + QLatin1Char(' ') + QString::number(m_queued + 1), this,
            [this](ZemvoSendContext *done) { oneDone(done->result == 1 && done->apiStatus == 0); }, &error);
        if (context)
            ++m_queued;
        else
            m_refusal = error.isEmpty() ? QStringLiteral("the runtime refused a text") : error; // nothing more goes
        QMetaObject::invokeMethod(this, &HeadlessBurst::queueNext, Qt::QueuedConnection);
        return;
    }
    m_queueing = false;
    m_queuedSeconds = double(m_clock.nsecsElapsed()) / 1e9;
    // Needed for texts that all completed before queueing ended, and for a first text that was
    // refused: 0 >= 0 then ends the burst at once.
    if (m_acknowledged + m_failed >= m_queued)
        finish(false);
}

void HeadlessBurst::oneDone(bool ok)
{
    if (!m_running)
        return;
    ++(ok ? m_acknowledged : m_failed);
    // While queueing goes on, the counts can match too early: with 1 of 3 texts queued and
    // acknowledged, 1 >= 1 would already end the burst.
    if (!m_queueing && m_acknowledged + m_failed >= m_queued)
        finish(false);
}

void HeadlessBurst::finish(bool timedOut)
{
    if (!m_running)
        return;
    // Cleared first, so that later completions and turns return early and no second answer goes
    // out.
    m_running = false;
    m_timeout.stop();
    const double seconds = double(m_clock.nsecsElapsed()) / 1e9;
    QJsonObject answer{{"ok", !timedOut && m_failed == 0 && m_refusal.isEmpty()},
                       {"queued", m_queued},
                       {"acknowledged", m_acknowledged},
                       {"failed", m_failed},
                       {"timedOut", timedOut},
                       {"seconds", seconds},
                       {"queuedSeconds", m_queuedSeconds},
                       {"perSecond", seconds > 0 ? m_acknowledged / seconds : 0.0}};
    if (!m_refusal.isEmpty())
        answer.insert("error", m_refusal);
    emit signalAnswer(answer);
}
