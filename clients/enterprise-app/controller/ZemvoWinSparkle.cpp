/*
 * Configures the WinSparkle library and turns its C callbacks into Qt signals. The constructor
 * publishes the object in g_instance, hands over versions, callbacks, feed, key and folder, and
 * then starts the library. The callbacks are static and carry no object, so those that signal look
 * it up through instance(). The destructor stops the library before it withdraws the pointer.
 */
#include "ZemvoWinSparkle.h"

#include "ZemvoAppLog.h"
#include "ProductIdentity.h"

#include <winsparkle.h>

#include <QDebug>

#include <atomic>
#include <string>

namespace {
// Atomic because the updater's thread reads it while another thread makes or destroys the object.
std::atomic<ZemvoWinSparkle *> g_instance{nullptr};

std::wstring wide(const QString &text) { return text.toStdWString(); }
} // namespace

ZemvoWinSparkle::ZemvoWinSparkle(const QString &feedUrl, const QString &signingKey,
                                 const QString &downloadDirectory, QObject *parent)
    : QObject(parent)
    , m_feedUrl(feedUrl)
{
    // Published before win_sparkle_init(), so an early callback already finds the object.
    g_instance = this;
    const QString human = QStringLiteral("%1 %2").arg(versionString(true), buildString(true));
    const QString machine = QStringLiteral("%1 %2").arg(versionString(false), buildString(false));
    qCDebug(lcApp).noquote() << "ZemvoWinSparkleWorker::onProcess(), verHuman  =" << human;
    qCDebug(lcApp).noquote() << "ZemvoWinSparkleWorker::onProcess(), verMachine=" << machine;
    // WinSparkle compares this build version with the feed's; the human form on the next line is
    // for display.
    win_sparkle_set_app_build_version(wide(machine).c_str());
    win_sparkle_set_app_details(wide(organisationName()).c_str(), wide(productName()).c_str(), wide(human).c_str());
    win_sparkle_set_did_not_find_update_callback(&ZemvoWinSparkle::didNotFindUpdate);
    win_sparkle_set_did_find_update_callback(&ZemvoWinSparkle::didFindUpdate);
    win_sparkle_set_update_cancelled_callback(&ZemvoWinSparkle::updateCancelled);
    win_sparkle_set_can_shutdown_callback(&ZemvoWinSparkle::canShutdown);
    win_sparkle_set_shutdown_request_callback(&ZemvoWinSparkle::shutdownRequest);
    win_sparkle_set_error_callback(&ZemvoWinSparkle::onError);
    win_sparkle_set_appcast_url(m_feedUrl.toUtf8().constData());
    win_sparkle_set_eddsa_public_key(signingKey.toUtf8().constData());
    win_sparkle_set_download_directory(downloadDirectory.toUtf8().constData());
    // In seconds: 7200 is two hours.
    win_sparkle_set_update_check_interval(7200);
    win_sparkle_set_automatic_check_for_updates(0);
    // Starts the updater, so the settings above have to be in place by now.
    win_sparkle_init();
}

ZemvoWinSparkle::~ZemvoWinSparkle()
{
    // Stops the updater's thread first: no callback comes after this.
    win_sparkle_cleanup();
    ZemvoWinSparkle *self = this;
    // Resets the pointer only while it still names this object; a newer instance's entry would
    // stay. The local copy is needed because a failed exchange writes into its first argument.
    g_instance.compare_exchange_strong(self, nullptr);
}

ZemvoWinSparkle *ZemvoWinSparkle::instance() { return g_instance.load(); }

void ZemvoWinSparkle::checkForUpdates()
{
    qCDebug(lcApp, "ZemvoWinSparkle::checkForUpdates(), enter");
    win_sparkle_check_update_with_ui();
}

int ZemvoWinSparkle::canShutdown()
{
    qCDebug(lcApp, "ZemvoWinSparkle::CanShutdownCB(), can shutdown.");
    // Nonzero lets WinSparkle go on to its shutdown request; nothing is closed here.
    return 1;
}

void ZemvoWinSparkle::didFindUpdate()
{
    qCDebug(lcApp, "ZemvoWinSparkle::DidFindUpdateCB(), update found.");
    // With no object registered the event is logged and dropped.
    if (ZemvoWinSparkle *self = instance())
        emit self->signalUpdateFound();
}

void ZemvoWinSparkle::didNotFindUpdate()
{
    qCDebug(lcApp, "ZemvoWinSparkle::DidNotFindUpdateCB(), update not found.");
    if (ZemvoWinSparkle *self = instance())
        emit self->signalUpdateNotFound();
}

void ZemvoWinSparkle::onError()
{
    qCDebug(lcApp, "ZemvoWinSparkle::ErrorCB(), some error occurred.");
    if (ZemvoWinSparkle *self = instance())
        emit self->signalError();
}

void ZemvoWinSparkle::shutdownRequest()
{
    qCDebug(lcApp, "ZemvoWinSparkle::ShutdownRequestCB(), shutdown request.");
    if (ZemvoWinSparkle *self = instance())
        emit self->signalShutdownRequest();
}

void ZemvoWinSparkle::updateCancelled()
{
    qCDebug(lcApp, "ZemvoWinSparkle::UpdateCancelledCB(), update cancelled.");
    if (ZemvoWinSparkle *self = instance())
        emit self->signalUpdateCancelled();
}
