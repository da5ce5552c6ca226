#include "Settings.h"

#include "ChangeNotify.h"
#include "PreferencesFile.h"
#include "UiStateLog.h"

#include "EnvironmentMgr.h"
#include "ZemvoConfirmTwoFactor.h"
#include "ZemvoGetQRCode.h"
#include "ZemvoLogger.h"
#include "ZemvoSettings.h"
#include "ZemvoTaskService.h"

#include <QSysInfo>

namespace {

EnvironmentMgr *environment()
{
    return EnvironmentMgr::instance();
}

bool windowsVersion(const char *major)
{
    const QString version = QSysInfo::productVersion();
    return QSysInfo::productType() == QLatin1String("windows") && !version.isEmpty()
           && version.startsWith(QLatin1String(major));
}

bool succeeded(const ZemvoRequestContext *request)
{
    return request->result == 1 && request->apiStatus == 0;
}

// Requests go to the task service the runtime runs; none is sent before it
// exists.
bool queue(ZemvoRequestContext *request)
{
    ZemvoTaskService *tasks = ZemvoTaskService::instance();
    return tasks && tasks->makeRequest(request, false, 0);
}

const QString qrsArray = QStringLiteral("qrs");
const QString tutorialArray = QStringLiteral("tutorial");
const QString recentSearchPrefix = QStringLiteral("recentSearch");
const QString recentEmojisKey = QStringLiteral("recentEmojis");

} // namespace

Settings::Settings(QSettings *store, QObject *parent) : QObject(parent), m_store(store)
{
    m_enableChangePW = store && ZemvoSettings::getChangePwEnabled(*store);
    const PreferencesFile prefs = PreferencesFile::account();
    if (prefs.contains(QStringLiteral("saveDraftMessage")))
        m_saveDraftMessage = prefs.value(QStringLiteral("saveDraftMessage")).toBool();
    if (EnvironmentMgr *env = environment())
        env->setEnableCleanAttachments(m_cleanAttachments);
}

// "If changed: write prefs, emit", for the preferences file's values.
template <typename T, typename Signal>
void Settings::setPreference(const QString &key, const T &value, const T &current, Signal signal)
{
    if (value == current)
        return;
    PreferencesFile::account().setValue(key, value);
    emit(this->*signal)();
}

// ---- values in memory ----

void Settings::setAutoLogoutTime(int v) { storeAndNotify(this, m_autoLogoutTime, v, &Settings::autoLogoutTimeChanged); }
void Settings::setFileTransfer(bool v) { storeAndNotify(this, m_fileTransfer, v, &Settings::fileTransferChanged); }
void Settings::setIsDebug(bool v) { storeAndNotify(this, m_isDebug, v, &Settings::isDebugChanged); }
void Settings::setEnableChangePW(bool v) { storeAndNotify(this, m_enableChangePW, v, &Settings::enableChangePWChanged); }
void Settings::setFboVideoPaint(bool v) { storeAndNotify(this, m_fboVideoPaint, v, &Settings::fboVideoPaintChanged); }
void Settings::setEnableCallStats(bool v) { storeAndNotify(this, m_callStats, v, &Settings::enableCallStatsChanged); }

void Settings::setVisualNotification(bool v)
{
    if (storeAndNotify(this, m_visualNotification, v, &Settings::visualNotificationChanged))
        qCDebug(lcUiState) << "visual notifications are set to " << v;
}

void Settings::setAudioNotification(bool v)
{
    if (storeAndNotify(this, m_audioNotification, v, &Settings::audioNotificationChanged))
        qCDebug(lcUiState) << "audio notifications are set to " << v;
}

void Settings::setVerificationVideoTimeUnit(int v)
{
    if (storeAndNotify(this, m_verificationVideoTimeUnit, v, &Settings::verificationVideoTimeUnitChanged))
        qCDebug(lcUiState) << "setting m_verificationVideoTimeUnit to " << v;
}

void Settings::setIsPasswordConfigured(bool)
{
    emit isPasswordConfiguredChanged();
}

void Settings::setEnableDirectorySearch(bool v)
{
    m_directorySearch = v;
    emit enableDirectorySearchChanged();
}

void Settings::setEnableApplicationSharing(bool v)
{
    m_applicationSharing = v;
    emit enableApplicationSharingChanged();
}

void Settings::setEnableForceSimplexAudio(bool v)
{
    m_forceSimplexAudio = v;
    emit enableForceSimplexAudioChanged();
}

void Settings::setEnableMacNativeAudioProc(bool v)
{
    m_macNativeAudioProc = v;
    emit enableMacNativeAudioProcChanged();
}

void Settings::setEnableCleanAttachments(bool v)
{
    m_cleanAttachments = v;
    emit enableCleanAttachmentsChanged();
    if (EnvironmentMgr *env = environment())
        env->setEnableCleanAttachments(v);
}

void Settings::setScreenShareWindowExclusion(bool v)
{
    m_screenShareWindowExclusion = v;
    emit screenShareWindowExclusionChanged();
}

void Settings::setIgnoreOutOfNetworkAlert(bool v)
{
    PreferencesFile::alphaSettings().setValue(QStringLiteral("ignoreOutOfNetworkAlert"), v);
    m_ignoreOutOfNetworkAlert = v;
    emit ignoreOutOfNetworkAlertChanged();
}

void Settings::reset()
{
    m_leftSideWidth = defaultLeftWidth;
    emit leftSideWidthChanged();
    m_analyticsUniqueID.clear();
    m_saveDraftMessage = true;
}

// ---- build and platform ----

bool Settings::isWindows7() const { return windowsVersion("7"); }
bool Settings::isWindows8() const { return windowsVersion("8"); }
int Settings::minTTL() const { return 60; }
bool Settings::loggingEnabledForce() const { return ZemvoLogger::isLoggingForced(); }

// ---- network configuration ----

bool Settings::is2FAEnabled() const { return environment() && environment()->is2FAEnabled(); }
bool Settings::is2FAActive() const { return environment() && environment()->is2FAActive(); }
bool Settings::alwaysReauthenticate() const { return environment() && environment()->alwaysReauthenticate(); }

bool Settings::displayMaps() const
{
    const EnvironmentMgr *env = environment();
    if (!env || !env->locationEnabled() || !env->locationAllowMaps())
        return false;
    return m_store && ZemvoSettings::getLocationDisplayMaps(*m_store);
}

void Settings::setDisplayMaps(bool flag)
{
    const EnvironmentMgr *env = environment();
    if (!m_store || !env || !env->locationEnabled() || !env->locationAllowMaps())
        return;
    ZemvoSettings::setLocationDisplayMaps(*m_store, flag);
    emit displayMapsChanged();
}

// ---- the local settings store ----

bool Settings::ssoEnabled() const { return m_store && ZemvoSettings::hasSsoNetworkId(*m_store); }
QString Settings::ssoNetworkId() const { return m_store ? ZemvoSettings::getSsoNetworkId(*m_store) : QString(); }

bool Settings::isFriendFinderEnabled() const
{
    const bool enabled = m_store && ZemvoSettings::getFriendFinder(*m_store);
    qCDebug(lcUiState) << "Friend finder is " << enabled;
    return enabled;
}

bool Settings::isMacContactsEnabled() const
{
    const bool enabled = m_store && ZemvoSettings::getContactsPermission(*m_store);
    qCDebug(lcUiState) << "Mac Contact permissions is " << enabled;
    return enabled;
}

bool Settings::isAutoLoginEnabled() const { return m_store && ZemvoSettings::isAutoLoginEnabled(*m_store); }

bool Settings::isPresenceEnabled() const { return m_store && ZemvoSettings::getPresence(*m_store, environment()); }

void Settings::setPresenceEnabled(bool flag)
{
    if (m_store && flag != isPresenceEnabled())
        ZemvoSettings::setPresence(*m_store, flag);
    emit presenceEnabledChanged();
}

bool Settings::isAutoUnlockMessages() const
{
    const int edition = environment() ? environment()->editionType() : int(EnvironmentMgr::Enterprise);
    return m_store && ZemvoSettings::getAutoUnlockMsgs(*m_store, edition);
}

void Settings::setAutoUnlockMessages(bool flag)
{
    if (!m_store || flag == isAutoUnlockMessages())
        return;
    ZemvoSettings::setAutoUnlockMsgs(*m_store, flag);
    emit isAutoUnlockMessagesChanged();
}

bool Settings::isTcpCalling() const { return m_store && ZemvoSettings::getForceTcpCalling(*m_store); }

bool Settings::isHDVideo() const { return m_store && ZemvoSettings::getHdVideo(*m_store); }

// TCP calling and the open-access proxy exclude each other.
void Settings::setTcpCalling(bool flag)
{
    if (!m_store || (flag && ZemvoSettings::getEnableProxy(*m_store)) || flag == isTcpCalling())
        return;
    ZemvoSettings::setForceTcpCalling(*m_store, flag);
    emit isTcpCallingChanged();
}

void Settings::setHDVideo(bool flag)
{
    if (m_store && flag != ZemvoSettings::getHdVideo(*m_store))
        ZemvoSettings::setHdVideo(*m_store, flag);
}

bool Settings::isAlwaysReauthDisplayEnabled() const
{
    return m_store && ZemvoSettings::getAlwaysReauthDisplay(*m_store);
}

bool Settings::rememberPassword() const { return m_store && ZemvoSettings::getRememberPassword(*m_store); }

void Settings::setRememberPassword(bool flag)
{
    if (m_store && flag != rememberPassword())
        ZemvoSettings::setRememberPassword(*m_store, flag);
}

bool Settings::messagesRightSide() const { return m_store && ZemvoSettings::getMessagesRightSide(*m_store); }

void Settings::setMessagesRightSide(bool flag)
{
    if (!m_store)
        return;
    ZemvoSettings::setMessagesRightSide(*m_store, flag);
    emit messagesRightSideChanged();
}

bool Settings::isEnableZOAProxy() const { return m_store && ZemvoSettings::getEnableProxy(*m_store); }

void Settings::setEnableZOAProxy(bool flag)
{
    if (!m_store || flag == ZemvoSettings::getEnableProxy(*m_store))
        return;
    ZemvoSettings::setEnableProxy(*m_store, flag);
    emit enableProxyChanged();
    const bool tcp = ZemvoSettings::getForceTcpCalling(*m_store);
    if (flag && tcp) {
        ZemvoSettings::setForceTcpCalling(*m_store, false);
        emit isTcpCallingChanged();
    } else if (!flag && !tcp && environment() && environment()->forceTcpCall()) {
        ZemvoSettings::setForceTcpCalling(*m_store, true);
        emit isTcpCallingChanged();
    }
}

int Settings::zoomLevel() const { return m_store ? ZemvoSettings::getMapZoomLevel(*m_store) : 18; }
int Settings::mapType() const { return m_store ? ZemvoSettings::getMapType(*m_store) : 0; }

void Settings::setZoomLevel(int value)
{
    if (!m_store)
        return;
    ZemvoSettings::setMapZoomLevel(*m_store, value);
    emit zoomLevelChanged();
}

void Settings::setMapType(int value)
{
    if (!m_store)
        return;
    ZemvoSettings::setMapType(*m_store, value);
    emit mapTypeChanged();
}

bool Settings::loggingEnabled() const
{
    return loggingEnabledForce() || (m_store && ZemvoSettings::getLoggingEnabled(*m_store));
}

void Settings::setLoggingEnabled(bool flag)
{
    if (!m_store || loggingEnabledForce() || flag == loggingEnabled())
        return;
    ZemvoSettings::setLoggingEnabled(*m_store, flag);
    emit onLoggingEnabledChanged();
    if (flag)
        ZemvoLogger::start();
    else
        ZemvoLogger::stop();
}

bool Settings::loggingEmulateProduction() const
{
    return m_store && ZemvoSettings::getLoggingEmulateProd(*m_store);
}

void Settings::setLoggingEmulateProduction(bool flag)
{
    if (!m_store || flag == loggingEmulateProduction())
        return;
    ZemvoSettings::setLoggingEmulateProd(*m_store, flag);
    emit onLoggingEmulateProductionChanged();
    ZemvoLogger::setEmulateProduction(flag);
}

bool Settings::enableNotifications() const { return !m_store || ZemvoSettings::getEnableNotifications(*m_store); }

bool Settings::onlyShow1To1Notifications() const
{
    return m_store && ZemvoSettings::getOnlyShow1To1Notifications(*m_store);
}

bool Settings::showAnonymousNotifications() const
{
    return m_store && ZemvoSettings::getShowAnonymousNotifications(*m_store);
}

void Settings::setEnableNotifications(bool flag)
{
    if (!m_store)
        return;
    ZemvoSettings::setEnableNotifications(*m_store, flag);
    emit enableNotificationsChanged();
}

void Settings::setOnlyShow1To1Notifications(bool flag)
{
    if (!m_store)
        return;
    ZemvoSettings::setOnlyShow1To1Notifications(*m_store, flag);
    emit onlyShow1To1NotificationsChanged();
}

void Settings::setShowAnonymousNotifications(bool flag)
{
    if (!m_store)
        return;
    ZemvoSettings::setShowAnonymousNotifications(*m_store, flag);
    emit showAnonymousNotificationsChanged();
}

bool Settings::linkPreviewsEnabled() const { return m_store && ZemvoSettings::getLinkPreviews(*m_store); }

void Settings::setLinkPreviewsEnabled(bool flag)
{
    if (!m_store || flag == linkPreviewsEnabled())
        return;
    ZemvoSettings::setLinkPreviews(*m_store, flag);
    emit linkPreviewsEnabledChanged();
}

QString Settings::getLastLoggedInUser()
{
    return m_store ? ZemvoSettings::getLastSuccessfulUser(*m_store) : QString();
}

void Settings::setSsoNetworkId(const QString &networkId)
{
    if (!m_store)
        return;
    ZemvoSettings::setSsoNetworkId(*m_store, networkId);
    emit ssoEnabledChanged();
    emit isPasswordConfiguredChanged();
}

// ---- the server list store ----

bool Settings::forceZOA() const { return m_servers && ZemvoSettings::getForceZOA(*m_servers); }
bool Settings::randomizeDomains() const { return m_servers && ZemvoSettings::getRandomizeDomains(*m_servers); }

void Settings::setForceZOA(bool flag)
{
    if (!m_servers)
        return;
    ZemvoSettings::setForceZOA(*m_servers, flag);
    emit onForceZOAChanged();
}

void Settings::setRandomizeDomains(bool flag)
{
    if (!m_servers)
        return;
    ZemvoSettings::setRandomizeDomains(*m_servers, flag);
    emit onRandomizeDomainsChanged();
}

// ---- the preferences file ----

namespace {
bool prefBool(const char *key, bool fallback)
{
    return PreferencesFile::account().value(QLatin1String(key), fallback).toBool();
}
QString prefText(const char *key, const QString &fallback = QString())
{
    return PreferencesFile::account().value(QLatin1String(key), fallback).toString();
}
} // namespace

bool Settings::isAutoLoginCheckEnable() const { return prefBool("isAutoLoginCheckEnable", true); }
bool Settings::dmConvoList() const { return prefBool("dmConvoList", true); }
bool Settings::avShowTestWhenJoining() const { return prefBool("avShowTestWhenJoining", true); }
bool Settings::avJoinMicMuted() const { return prefBool("avJoinMicMuted", false); }
bool Settings::avJoinCameraMuted() const { return prefBool("avJoinCameraMuted", true); }
QString Settings::avPreferredCameraDevice() const { return prefText("avPreferredCameraDevice"); }
QString Settings::avPreferredMicDevice() const { return prefText("avPreferredMicDevice"); }
QString Settings::avPreferredSpeakerDevice() const { return prefText("avPreferredSpeakerDevice"); }
bool Settings::participantLeaveSound() const { return prefBool("participantLeaveSound", false); }
QString Settings::convoSorting() const { return prefText("convoSorting", QStringLiteral("time")); }

void Settings::setIsAutoLoginCheckEnable(bool v)
{
    setPreference(QStringLiteral("isAutoLoginCheckEnable"), v, isAutoLoginCheckEnable(),
                  &Settings::isAutoLoginCheckEnableChanged);
}

void Settings::setDmConvoList(bool v)
{
    setPreference(QStringLiteral("dmConvoList"), v, dmConvoList(), &Settings::dmConvoListChanged);
}

void Settings::setAvShowTestWhenJoining(bool v)
{
    setPreference(QStringLiteral("avShowTestWhenJoining"), v, avShowTestWhenJoining(),
                  &Settings::avShowTestWhenJoiningChanged);
}

void Settings::setAvJoinMicMuted(bool v)
{
    setPreference(QStringLiteral("avJoinMicMuted"), v, avJoinMicMuted(), &Settings::avJoinMicMutedChanged);
}

void Settings::setAvJoinCameraMuted(bool v)
{
    setPreference(QStringLiteral("avJoinCameraMuted"), v, avJoinCameraMuted(), &Settings::avJoinCameraMutedChanged);
}

void Settings::setAvPreferredCameraDevice(const QString &v)
{
    setPreference(QStringLiteral("avPreferredCameraDevice"), v, avPreferredCameraDevice(),
                  &Settings::avPreferredCameraDeviceChanged);
}

void Settings::setAvPreferredMicDevice(const QString &v)
{
    setPreference(QStringLiteral("avPreferredMicDevice"), v, avPreferredMicDevice(),
                  &Settings::avPreferredMicDeviceChanged);
}

void Settings::setAvPreferredSpeakerDevice(const QString &v)
{
    setPreference(QStringLiteral("avPreferredSpeakerDevice"), v, avPreferredSpeakerDevice(),
                  &Settings::avPreferredSpeakerDeviceChanged);
}

void Settings::setParticipantLeaveSound(bool v)
{
    setPreference(QStringLiteral("participantLeaveSound"), v, participantLeaveSound(),
                  &Settings::participantLeaveSoundChanged);
}

void Settings::setConvoSorting(const QString &v)
{
    if (v == convoSorting())
        return;
    PreferencesFile::account().setValue(QStringLiteral("convoSorting"), v);
    qCDebug(lcUiState) << "set convoSorting" << v;
    emit convoSortingChanged();
}

void Settings::setShowLastMessageConvoPreview(bool flag)
{
    if (!flag)
        return;
    PreferencesFile::account().setValue(QStringLiteral("showLastMessageConvoPreview"), true);
    emit showLastMessageConvoPreviewChanged();
}

void Settings::setSaveDraftMessage(bool v)
{
    PreferencesFile::account().setValue(QStringLiteral("saveDraftMessage"), v);
    m_saveDraftMessage = v;
    emit saveDraftMessageChanged();
}

// A stored width outside the rail's range is replaced by the default, and
// the default is written back.
// Reading never writes: a width set in this run wins, else the stored one
// when it is in range, else the default.
int Settings::leftSideWidth() const
{
    if (m_leftSideWidth != 0)
        return m_leftSideWidth;
    bool isNumber = false;
    const int stored = PreferencesFile::account().value(QStringLiteral("leftSideWidth")).toInt(&isNumber);
    return isNumber && stored >= minimumLeftWidth && stored <= defaultLeftWidth ? stored : defaultLeftWidth;
}

void Settings::setLeftSideWidth(int width, bool forceSave)
{
    const bool changed = width != leftSideWidth();
    if (!changed && !forceSave)
        return;
    m_leftSideWidth = width;
    if (changed)
        emit leftSideWidthChanged();
    PreferencesFile::account().setValue(QStringLiteral("leftSideWidth"), width);
}

void Settings::setLeftSideWidth(int width)
{
    setLeftSideWidth(width, false);
}

double Settings::messageDownloadRate()
{
    return PreferencesFile::account().value(QStringLiteral("messageDownloadRate"), 250.0).toDouble();
}

void Settings::setMessageDownloadRate(double rate)
{
    PreferencesFile::account().setValue(QStringLiteral("messageDownloadRate"), rate);
}

int Settings::messageDownloadRateCounter()
{
    return PreferencesFile::account().value(QStringLiteral("messageDownloadRateCounter"), 0).toInt();
}

void Settings::setMessageDownloadRateCounter(double counter)
{
    PreferencesFile::account().setValue(QStringLiteral("messageDownloadRateCounter"), counter);
}

int Settings::productVersion()
{
    return PreferencesFile::account().value(QStringLiteral("productVersion"), 0).toInt();
}

bool Settings::setProductVersion(int version)
{
    if (version == productVersion())
        return false;
    PreferencesFile::account().setValue(QStringLiteral("productVersion"), version);
    return true;
}

bool Settings::hasCombinedConvoListSetting()
{
    return PreferencesFile::account().contains(QStringLiteral("combinedConvoList"));
}

void Settings::storeCombinedConvoList(bool combined)
{
    if (combined == m_combinedConvoList)
        return;
    m_combinedConvoList = combined;
    PreferencesFile::account().setValue(QStringLiteral("combinedConvoList"), combined);
    emit combinedConvoListChanged();
}

QString Settings::analyticsUniqueID()
{
    return PreferencesFile::account().value(QStringLiteral("auid")).toString();
}

void Settings::setAnalyticsUniqueID(QString analyticsUniqueID)
{
    if (analyticsUniqueID == m_analyticsUniqueID)
        return;
    m_analyticsUniqueID = analyticsUniqueID;
    PreferencesFile::account().setValue(QStringLiteral("auid"), analyticsUniqueID);
}

// ---- the sealed lists ----

QStringList Settings::loadSpellingWords()
{
    return PreferencesFile::account().readSealedArray(QStringLiteral("spellingWords"), QStringLiteral("word"));
}

void Settings::saveSpellingWords(const QStringList &words)
{
    PreferencesFile::account().writeSealedArray(QStringLiteral("spellingWords"), QStringLiteral("word"), words);
}

QStringList Settings::loadQuickResponses() { return PreferencesFile::account().readSealedArray(qrsArray, QStringLiteral("qr")); }

void Settings::saveQuickResponses(const QStringList &responses)
{
    PreferencesFile::account().writeSealedArray(qrsArray, QStringLiteral("qr"), responses);
}

QStringList Settings::loadRecentSearches() { return PreferencesFile::account().readSealedIndexed(recentSearchPrefix); }

void Settings::saveRecentSearches(const QStringList &searches)
{
    PreferencesFile::account().writeSealedIndexed(recentSearchPrefix, searches);
}

QString Settings::loadRecentlyUsedEmojis() { return PreferencesFile::account().readSealed(recentEmojisKey); }
void Settings::saveRecentlyUsedEmojis(const QString &emojis) { PreferencesFile::account().writeSealed(recentEmojisKey, emojis); }
void Settings::clearRecentlyUsedEmojis() { saveRecentlyUsedEmojis(QString()); }

QStringList Settings::loadTutorialProgress()
{
    return PreferencesFile::account().readSealedArray(tutorialArray, QStringLiteral("log"));
}

void Settings::saveTutorialProgress(const QStringList &progress)
{
    PreferencesFile::account().writeSealedArray(tutorialArray, QStringLiteral("log"), progress);
}

void Settings::clearTutorialProgress() { PreferencesFile::account().remove(tutorialArray); }

// ---- automatic login ----

void Settings::setAutoLoginEnabled(bool flag)
{
    if (!m_store || flag == isAutoLoginEnabled())
        return;
    const QString errMsg1 = tr("Could not enable auto login.");
    QString errMsg2;
    bool isError = false;
    const bool twoFactor = is2FAActive();
    const bool reauth = alwaysReauthenticate();
    if (!flag || (!twoFactor && !reauth)) {
        ZemvoSettings::setAutoLogin(*m_store, flag);
    } else {
        isError = true;
        errMsg2 = twoFactor && reauth ? tr("2FA and reauthentication are set")
                  : twoFactor         ? tr("2FA is set")
                                      : tr("Reauthentication is set");
    }
    emit isAutoLoginEnabledChanged(isError, false, errMsg1, errMsg2);
}

// ---- two-factor authentication ----

void Settings::set2FAEnabled(bool flag)
{
    EnvironmentMgr *env = environment();
    if (!env || flag == env->is2FAEnabled()) {
        emit is2FAEnabledChanged(true, QStringLiteral("EQUAL"));
        return;
    }
    if (!flag) {
        env->setEnabled2FA(false, true);
        setIsAutoLoginCheckEnable(true);
        emit is2FAEnabledChanged(false, QString());
        return;
    }
    auto *request = new ZemvoGetQRCode(0);
    connect(request, &ZemvoGetQRCode::signalRequestCompleted, this, &Settings::slotQRCodeAnswered,
            Qt::QueuedConnection);
    if (!queue(request)) {
        delete request;
        emit is2FAEnabledChanged(true, QStringLiteral("GetQRCode"));
    }
}

void Settings::slotQRCodeAnswered(ZemvoGetQRCode *request)
{
    request->deleteLater();
    EnvironmentMgr *env = environment();
    if (!env || !succeeded(request) || request->secret.isEmpty()) {
        emit is2FAEnabledChanged(true, QStringLiteral("GetQRCode"));
        return;
    }
    env->setEnabled2FA(true, true);
    setIsAutoLoginCheckEnable(false);
    emit is2FAEnabledChanged(false, request->secret);
}

void Settings::set2FAActive(bool flag, QString code)
{
    if (flag == is2FAActive()) {
        emit is2FAActiveChanged(true);
        return;
    }
    auto *request = new ZemvoConfirmTwoFactor(code, !flag, 0);
    connect(request, &ZemvoConfirmTwoFactor::signalRequestCompleted, this,
            flag ? &Settings::slotActivationAnswered : &Settings::slotDeactivationAnswered, Qt::QueuedConnection);
    if (!queue(request)) {
        delete request;
        emit is2FAActiveChanged(true);
    }
}

void Settings::slotActivationAnswered(ZemvoConfirmTwoFactor *request)
{
    request->deleteLater();
    EnvironmentMgr *env = environment();
    if (!env || !succeeded(request)) {
        set2FAEnabled(false);
        emit is2FAActiveChanged(true);
        return;
    }
    setAutoLoginEnabled(false);
    env->set2FAActive(true, true);
    emit is2FAActiveChanged(false);
}

void Settings::slotDeactivationAnswered(ZemvoConfirmTwoFactor *request)
{
    request->deleteLater();
    EnvironmentMgr *env = environment();
    if (!env || !succeeded(request)) {
        emit is2FAActiveChanged(true);
        return;
    }
    set2FAEnabled(false);
    env->set2FAActive(false, true);
    emit is2FAActiveChanged(false);
}
