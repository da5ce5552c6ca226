// The C interface over SparkleUpdater: the settings the host registers,
// and the updater's thread between win_sparkle_init and win_sparkle_cleanup.
#include "winsparkle.h"

#include "SparkleUpdater.h"

#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

namespace {

// The state behind the C functions, one per process and guarded by lock. The thread and the
// updater are set together by init and cleared together by cleanup, so a null in either means that
// no updater is running.
struct UpdaterState {
    QMutex lock;
    SparkleSettings settings;
    int checkInterval = 0;
    bool automaticChecks = false;
    win_sparkle_can_shutdown_callback_t canShutdown = nullptr;
    win_sparkle_shutdown_request_callback_t shutdownRequest = nullptr;
    win_sparkle_update_cancelled_callback_t updateCancelled = nullptr;
    QThread *thread = nullptr;
    SparkleUpdater *updater = nullptr;
};

UpdaterState &state()
{
    // Built on first use, so setters work before win_sparkle_init has run.
    static UpdaterState instance;
    return instance;
}

QString fromWide(const wchar_t *text) { return text ? QString::fromWCharArray(text) : QString(); }
QString fromUtf8(const char *text) { return text ? QString::fromUtf8(text) : QString(); }

// Runs the setter with the lock held. The mutex is not recursive, so a setter must not call
// another function of this interface.
template <class Setter>
void update(Setter setter)
{
    QMutexLocker locker(&state().lock);
    setter(state());
}

} // namespace

extern "C" {

void win_sparkle_set_app_build_version(const wchar_t *build)
{
    update([&](UpdaterState &s) { s.settings.buildVersion = fromWide(build); });
}

void win_sparkle_set_app_details(const wchar_t *company_name, const wchar_t *app_name, const wchar_t *app_version)
{
    // All three change under one lock, so init cannot pick up a mix of old and new details.
    update([&](UpdaterState &s) {
        s.settings.companyName = fromWide(company_name);
        s.settings.appName = fromWide(app_name);
        s.settings.appVersion = fromWide(app_version);
    });
}

void win_sparkle_set_appcast_url(const char *url)
{
    update([&](UpdaterState &s) { s.settings.appcastUrl = QUrl(fromUtf8(url)); });
}

void win_sparkle_set_eddsa_public_key(const char *public_key)
{
    update([&](UpdaterState &s) { s.settings.publicKey = fromUtf8(public_key); });
}

void win_sparkle_set_download_directory(const char *path)
{
    update([&](UpdaterState &s) { s.settings.downloadDirectory = fromUtf8(path); });
}

// Kept for the host to read back; checks run only when the host asks.
void win_sparkle_set_update_check_interval(int seconds)
{
    update([&](UpdaterState &s) { s.checkInterval = seconds; });
}

void win_sparkle_set_automatic_check_for_updates(int enabled)
{
    update([&](UpdaterState &s) { s.automaticChecks = enabled != 0; });
}

// The shutdown callbacks matter to an updater that runs the installer
// itself; this one never does, so they are kept and never called.
void win_sparkle_set_can_shutdown_callback(win_sparkle_can_shutdown_callback_t callback)
{
    update([&](UpdaterState &s) { s.canShutdown = callback; });
}

void win_sparkle_set_shutdown_request_callback(win_sparkle_shutdown_request_callback_t callback)
{
    update([&](UpdaterState &s) { s.shutdownRequest = callback; });
}

void win_sparkle_set_did_find_update_callback(win_sparkle_did_find_update_callback_t callback)
{
    update([&](UpdaterState &s) { s.settings.didFindUpdate = callback; });
}

void win_sparkle_set_did_not_find_update_callback(win_sparkle_did_not_find_update_callback_t callback)
{
    update([&](UpdaterState &s) { s.settings.didNotFindUpdate = callback; });
}

// The check shows no dialogue of its own, so there is nothing to cancel.
void win_sparkle_set_update_cancelled_callback(win_sparkle_update_cancelled_callback_t callback)
{
    update([&](UpdaterState &s) { s.updateCancelled = callback; });
}

void win_sparkle_set_error_callback(win_sparkle_error_callback_t callback)
{
    update([&](UpdaterState &s) { s.settings.error = callback; });
}

void win_sparkle_init(void)
{
    QMutexLocker locker(&state().lock);
    UpdaterState &s = state();
    // A second call while an updater runs changes nothing.
    if (s.thread)
        return;
    s.thread = new QThread;
    s.thread->setObjectName(QStringLiteral("WinSparkle"));
    // The updater keeps its settings in a member of its own, so setters called later do not reach
    // it while it runs. It has no parent because Qt refuses to move an object with a parent to
    // another thread.
    s.updater = new SparkleUpdater(s.settings);
    s.updater->moveToThread(s.thread);
    QObject::connect(s.thread, &QThread::finished, s.updater, &QObject::deleteLater);
    s.thread->start();
}

void win_sparkle_check_update_with_ui(void)
{
    QMutexLocker locker(&state().lock);
    // Queued, so the host's call returns at once and the check runs on the updater's thread.
    // Posting under the lock keeps cleanup from deleting the updater between the test and the
    // call. Without an updater the request is dropped.
    if (state().updater)
        QMetaObject::invokeMethod(state().updater, &SparkleUpdater::check, Qt::QueuedConnection);
}

void win_sparkle_cleanup(void)
{
    QThread *thread = nullptr;
    {
        // The lock covers only taking the thread and resetting the state. Waiting with it held
        // could deadlock: a host callback on the updater's thread that calls a setter would wait
        // for the lock while this function waits for the thread. A later init starts from empty
        // settings, so the host has to register them again.
        QMutexLocker locker(&state().lock);
        thread = state().thread;
        state().thread = nullptr;
        state().updater = nullptr;
        state().settings = SparkleSettings();
        state().canShutdown = nullptr;
        state().shutdownRequest = nullptr;
        state().updateCancelled = nullptr;
    }
    if (!thread)
        return;
    // The updater is deleted on its own thread as the thread finishes.
    thread->quit();
    // Must not run on the updater's own thread, since a thread cannot wait for itself. A QThread
    // may be deleted only after it has finished.
    thread->wait();
    delete thread;
}

} // extern "C"
