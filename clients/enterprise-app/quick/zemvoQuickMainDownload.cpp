// The download of the messages that arrived while the client was away:
// its progress and estimated time remaining in the window's downloading
// dialog, the running mean of the download rate across sign-ins, the
// conversation list's attaching state, and the calls still marked active
// once it ends.
#include "zemvoQuickMain.h"

#include "ConvoModelMgr.h"
#include "DashboardData.h"
#include "Settings.h"

#include "ZemvoAudioVideoControlMgr.h"
#include "ZemvoRuntime.h"

#include <cmath>

namespace {

// Rounded to the nearest integer, halves up; above 100 or below -1 the
// given bounds apply.
int percentage(int done, int total, int above100)
{
    if (total <= 0)
        return -1;
    const int value = int(std::floor(double(done) * 100.0 / total + 0.5));
    if (value > 100)
        return above100;
    return value < -1 ? -1 : value;
}

} // namespace

QString zemvoQuickMain::downloadTimeRemainingText(int total, int done, double rate)
{
    const int remaining = total - done;
    const int seconds = remaining > 0 && rate > 0 ? int(remaining / rate) : 0;
    if (seconds <= 60)
        return tr("Less than a minute remaining");
    if (seconds < 120)
        return tr("Estimated time %1 minute").arg(1);
    return tr("Estimated time %1 minutes").arg(seconds / 60);
}

double zemvoQuickMain::storedDownloadRate() const
{
    return m_settings ? m_settings->messageDownloadRate() : 250.0;
}

void zemvoQuickMain::setLoginProgress(int progress)
{
    if (m_dashboard && m_dashboard->loginProgress() != progress)
        m_dashboard->setLoginProgress(progress);
}

// Counts left from a download that did not end show at once when the new
// one is large enough to take a while.
void zemvoQuickMain::slotMessageDownloadStatusStart(int totalSyncMsgCount)
{
    m_convoModelMgr->setAttaching(true, false);
    m_totalSyncMsgCount = totalSyncMsgCount;
    const double rate = storedDownloadRate();
    if (rate > 1 && totalSyncMsgCount > 10 && m_syncMsgCount != 0 && totalSyncMsgCount / rate > 2.5)
        setLoginProgress(percentage(m_syncMsgCount, totalSyncMsgCount, 0));
}

// Small downloads (100 messages or fewer) show no dialog.
void zemvoQuickMain::slotMessageDownloadStatusUpdate(int syncMsgCount)
{
    m_syncMsgCount = syncMsgCount;
    if (syncMsgCount == 0 || m_totalSyncMsgCount <= 100)
        return;
    setLoginProgress(percentage(syncMsgCount, m_totalSyncMsgCount, 100));
    const QString text = downloadTimeRemainingText(m_totalSyncMsgCount, syncMsgCount, storedDownloadRate());
    if (m_dashboard && m_dashboard->loginProgressTimeRemaining() != text)
        m_dashboard->setLoginProgressTimeRemaining(text);
}

// Only fast downloads count towards the mean: a slow one says more about
// a busy machine than about the link.
void zemvoQuickMain::slotMessageDownloadStatusEnd(double messagesPerSecond)
{
    m_totalSyncMsgCount = 0;
    m_syncMsgCount = 0;
    setLoginProgress(-1);
    if (messagesPerSecond > 50 && m_settings) {
        const double rate = m_settings->messageDownloadRate();
        const int counter = m_settings->messageDownloadRateCounter();
        m_settings->setMessageDownloadRate((counter * rate + messagesPerSecond) / (counter + 1));
        m_settings->setMessageDownloadRateCounter(counter + 1);
    }
    if (!(m_dashboard && m_dashboard->inCall())) {
        if (ZemvoCore::ZemvoAudioVideoControlMgr *calls = ZemvoCore::ZemvoRuntime::getAudioVideoControlMgr())
            calls->checkActiveCallsStatus();
    }
    m_convoModelMgr->setAttaching(false, true);
}
