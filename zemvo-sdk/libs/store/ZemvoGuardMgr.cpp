/*
 * Holds the security levels and the guard switch, and works out which level applies to the self
 * user. Configuration comes in as JSON; the methods ending in Locked change the state under the
 * mutex and return an Outcome, and the public methods emit the signal and update the self user
 * after leaving their locked section. Permissions have to be loaded before levels, because the
 * self level is resolved from the stored switch and id. Removed levels are parked in a list and
 * deleted later on the manager's thread.
 */
#include "ZemvoGuardMgr.h"

#include "ZemvoConvo.h"
#include "ZemvoConvoList.h"
#include "ZemvoStoreLog.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <atomic>

namespace ZemvoCore {

namespace {

// Atomic because different threads may read it. It does not own the manager: install() swaps the
// pointer and deletes nothing.
std::atomic<ZemvoGuardMgr *> g_installed{nullptr};

// Values of the built-in level that stands in when the server defines no zero level. The label
// says so wherever it is shown.
ZemvoSecurityLevel::Values defaultLevelValues()
{
    ZemvoSecurityLevel::Values values;
    values.label = QStringLiteral("App Zero Level Default (Error)");
    values.textColor = QStringLiteral("#FFFFFF");
    values.bgColor = QStringLiteral("#000000");
    return values;
}

} // namespace

// The mutex is recursive, so a thread holding a Locker can still call the manager's own methods,
// which lock again.
ZemvoGuardMgr::Locker::Locker(const ZemvoGuardMgr *manager)
    : m_manager(manager)
{
    m_manager->m_mutex.lock();
}

ZemvoGuardMgr::Locker::~Locker()
{
    m_manager->m_mutex.unlock();
}

// The zero and self levels start out null and are first set when levels are loaded or a login is
// handled; until then getLevel() can return null.
ZemvoGuardMgr::ZemvoGuardMgr(QObject *parent)
    : QObject(parent)
    , m_defaultLevel(defaultLevelValues())
{
}

ZemvoGuardMgr::~ZemvoGuardMgr()
{
    ZemvoGuardMgr *self = this;
    // Clears the global pointer if it still names this manager; one installed in the meantime
    // stays.
    g_installed.compare_exchange_strong(self, nullptr);
    QMutexLocker hold(&m_mutex);
    // No level is deleted twice, because a level is erased from m_levels before it is added to
    // m_released. The default level is a member and is in neither.
    for (const Level &level : qAsConst(m_levels))
        delete level.data();
    m_levels.clear();
    qDeleteAll(m_released);
    m_released.clear();
}

ZemvoGuardMgr *ZemvoGuardMgr::installed()
{
    return g_installed.load();
}

void ZemvoGuardMgr::install(ZemvoGuardMgr *manager)
{
    g_installed.store(manager);
}

// ---- configuration ----

bool ZemvoGuardMgr::doLogin(const QJsonObject &config, bool applyToConvos)
{
    Outcome outcome;
    {
        // One lock spans both parts, so readers never see new permissions combined with old
        // levels.
        QMutexLocker hold(&m_mutex);
        if (config.contains(QStringLiteral("permissions")))
            outcome = loadPermissionsLocked(config.value(QStringLiteral("permissions")).toObject());
        if (config.contains(QStringLiteral("security_levels"))) {
            const Outcome levels = loadLevelsLocked(config.value(QStringLiteral("security_levels")).toArray());
            // Merged with the permissions result, so levels that did not change cannot hide a
            // changed switch.
            outcome.changed = levels.changed || outcome.changed;
            outcome.configChanged = levels.configChanged || outcome.configChanged;
        } else {
            // An answer without levels leaves only the built-in zero level.
            deleteLevelsLocked(QJsonArray());
            // Both references move at once. Removed levels are deleted later, so the old pointers
            // would not become null by themselves yet.
            m_zeroLevel = &m_defaultLevel;
            m_selfLevel = m_zeroLevel;
            outcome.changed = true;
            outcome.configChanged = true;
        }
    }
    // Runs after the lock scope, so a directly connected slot is not called from inside it.
    finish(outcome);
    if (applyToConvos && outcome.changed)
        applySelfLevel();
    logOutcome(QStringLiteral("GUARD MANAGER (doLogin): "), outcome.changed);
    return outcome.changed;
}

bool ZemvoGuardMgr::updateFromSwitchboard(const QJsonObject &permissions)
{
    Outcome outcome;
    bool apply = false;
    {
        QMutexLocker hold(&m_mutex);
        outcome = loadPermissionsLocked(permissions);
        // The self level is resolved again even if the outcome reports no change. If the guard
        // stays on and the id goes from 2 to 3, no signal is sent and the result is false, yet
        // level 3 is applied to the self user.
        apply = m_guardEnabled && !m_levels.isEmpty();
        if (apply)
            m_selfLevel = getLevel(m_selfLevelId);
    }
    finish(outcome);
    if (apply)
        applySelfLevel();
    logOutcome(QStringLiteral("GUARD MANAGER (Switchboard): "), outcome.changed);
    return outcome.changed;
}

// Updates the switch and the id but does not resolve the self level; loadLevels() does that and
// should follow.
bool ZemvoGuardMgr::loadPermissions(const QJsonObject &permissions)
{
    Outcome outcome;
    {
        QMutexLocker hold(&m_mutex);
        outcome = loadPermissionsLocked(permissions);
    }
    finish(outcome);
    return outcome.changed;
}

bool ZemvoGuardMgr::loadLevels(const QJsonArray &levels)
{
    Outcome outcome;
    {
        QMutexLocker hold(&m_mutex);
        outcome = loadLevelsLocked(levels);
    }
    finish(outcome);
    return outcome.changed;
}

// The array names the levels to keep, not those to remove, so an empty array removes them all. No
// signal is emitted.
void ZemvoGuardMgr::deleteLevels(const QJsonArray &levels)
{
    QMutexLocker hold(&m_mutex);
    deleteLevelsLocked(levels);
}

// A change of the level id alone is no change of the configuration.
ZemvoGuardMgr::Outcome ZemvoGuardMgr::loadPermissionsLocked(const QJsonObject &permissions)
{
    // Without the flag the method returns early, and the switch and level id keep their current
    // values.
    Outcome outcome;
    if (!permissions.contains(QStringLiteral("guardEnabled"))) {
        qCWarning(lcStore, "GUARD MANAGER: No guardEnabled flag defined by server, using default DISABLED.");
        return outcome;
    }
    const bool enabled = permissions.value(QStringLiteral("guardEnabled")).toBool();
    if (enabled != m_guardEnabled) {
        m_guardEnabled = enabled;
        outcome.changed = true;
        outcome.configChanged = true;
    }
    // A disabled guard forces id 0. When it is enabled, a missing or non-numeric id also becomes
    // 0.
    m_selfLevelId = m_guardEnabled ? permissions.value(QStringLiteral("securityLevelId")).toInt() : 0;
    return outcome;
}

ZemvoGuardMgr::Outcome ZemvoGuardMgr::loadLevelsLocked(const QJsonArray &levels)
{
    Outcome outcome;
    // Cleared so that an earlier zero level that is now removed or renumbered cannot linger;
    // putLevelLocked() sets it again.
    m_zeroLevel.clear();
    deleteLevelsLocked(levels);
    for (const QJsonValue &entry : levels)
        outcome.changed = putLevelLocked(ZemvoSecurityLevel::Values::fromJson(entry.toObject())) || outcome.changed;
    if (!m_zeroLevel) {
        qCWarning(lcStore, "GUARD MANAGER: No zero security level defined by server, using app default.");
        m_zeroLevel = &m_defaultLevel;
    }
    // Needs the zero level settled first, since getLevel() falls back to it. That call locks the
    // recursive mutex a second time.
    m_selfLevel = getLevel(m_selfLevelId);
    if (m_guardEnabled && m_levels.isEmpty()) {
        qCWarning(lcStore, "GUARD MANAGER: No security levels defined by server, so guard has been disabled.");
        // The switch is part of what the window shows: it is told.
        m_guardEnabled = false;
        outcome.changed = true;
    }
    outcome.configChanged = outcome.changed;
    return outcome;
}

// A new id makes a level; a known one takes the values that differ. A level
// numbered 0 becomes the zero level, the later one of two.
bool ZemvoGuardMgr::putLevelLocked(const ZemvoSecurityLevel::Values &values)
{
    ZemvoSecurityLevel *level = m_levels.value(values.id).data();
    bool changed = false;
    if (!level) {
        level = new ZemvoSecurityLevel(values);
        // Levels may be created on a worker thread. Moving them to the manager's thread lets
        // deleteReleasedLevels() delete them on the thread they belong to.
        level->moveToThread(thread());
        m_levels.insert(values.id, level);
        qCInfo(lcStore).noquote() << QStringLiteral("GUARD MANAGER (APPEND LEVEL): ") + level->describe();
        changed = true;
    } else if (level->update(values)) {
        qCInfo(lcStore).noquote() << QStringLiteral("GUARD MANAGER (UPDATE LEVEL): ") + level->describe();
        changed = true;
    }
    // Runs for unchanged levels too, because loadLevelsLocked() cleared the reference before this
    // pass.
    if (level->level() == 0)
        m_zeroLevel = level;
    return changed;
}

void ZemvoGuardMgr::deleteLevelsLocked(const QJsonArray &levels)
{
    if (m_levels.isEmpty())
        return;
    // With levels 1, 2 and 3 stored and an array naming 1 and 3, level 2 is removed. An entry
    // without an id counts as id 0.
    QSet<int> kept;
    for (const QJsonValue &entry : levels)
        kept.insert(entry.toObject().value(QStringLiteral("id")).toInt());
    for (auto it = m_levels.begin(); it != m_levels.end();) {
        if (kept.contains(it.key())) {
            ++it;
            continue;
        }
        // The pointer is copied before erase(), which invalidates the iterator it is read from.
        ZemvoSecurityLevel *level = it.value().data();
        it = m_levels.erase(it);
        if (level) {
            qCInfo(lcStore).noquote() << QStringLiteral("GUARD MANAGER (DELETE LEVEL): ") + level->describe();
            releaseLevelLocked(level);
        }
    }
}

// Readers may still hold the level's pointer for the rest of their locked
// section: it goes later, on the manager's thread, under the lock.
void ZemvoGuardMgr::releaseLevelLocked(ZemvoSecurityLevel *level)
{
    // Only the first entry queues the call. Three levels removed in one pass lead to one call that
    // deletes all three.
    m_released.append(level);
    if (m_released.size() == 1)
        QMetaObject::invokeMethod(this, &ZemvoGuardMgr::deleteReleasedLevels, Qt::QueuedConnection);
}

// Waits for the mutex, so a thread inside a Locker finishes with its pointers first. Emptying the
// list lets the next removal queue a new call.
void ZemvoGuardMgr::deleteReleasedLevels()
{
    QMutexLocker hold(&m_mutex);
    qDeleteAll(m_released);
    m_released.clear();
}

// ---- reading ----

ZemvoGuardMgr::Level ZemvoGuardMgr::getLevel(int id) const
{
    QMutexLocker hold(&m_mutex);
    if (!m_guardEnabled)
        return m_zeroLevel;
    // An unknown id yields a null pointer rather than inserting an entry, and so leads to the zero
    // level.
    const Level level = m_levels.value(id);
    return level ? level : m_zeroLevel;
}

bool ZemvoGuardMgr::guardEnabled() const
{
    QMutexLocker hold(&m_mutex);
    return m_guardEnabled;
}

int ZemvoGuardMgr::selfLevelId() const
{
    QMutexLocker hold(&m_mutex);
    return m_selfLevelId;
}

ZemvoGuardMgr::Level ZemvoGuardMgr::selfLevel() const
{
    QMutexLocker hold(&m_mutex);
    return m_selfLevel;
}

ZemvoGuardMgr::Level ZemvoGuardMgr::zeroLevel() const
{
    QMutexLocker hold(&m_mutex);
    return m_zeroLevel;
}

ZemvoGuardMgr::Level ZemvoGuardMgr::referenceLevel() const
{
    QMutexLocker hold(&m_mutex);
    return m_selfLevel ? m_selfLevel : m_zeroLevel;
}

// Copies the values under the lock, so the caller can use them after the level has changed or
// gone. A null or deleted level gives nullopt.
std::optional<ZemvoSecurityLevel::Values> ZemvoGuardMgr::valuesOf(const Level &level) const
{
    QMutexLocker hold(&m_mutex);
    if (!level)
        return std::nullopt;
    return level->values();
}

// ---- the self user ----

void ZemvoGuardMgr::applySelfLevel()
{
    int id = 0;
    {
        QMutexLocker hold(&m_mutex);
        if (!m_guardEnabled)
            return;
        // Falls back from the self level to the zero level and then to 0. The id is copied out so
        // that the user is called after this lock scope ends.
        id = m_selfLevel ? m_selfLevel->id() : m_zeroLevel ? m_zeroLevel->id() : 0;
    }
    ZemvoUser *self = getSelfUser();
    if (!self)
        return;
    // A changed id refreshes the guard of every conversation (the self
    // user is in all of them) and announces those whose minimum moved.
    self->setSecurityLevelId(id, true, false);
}

// ---- signals and logs ----

void ZemvoGuardMgr::finish(const Outcome &outcome)
{
    // Callers must have left their locked section first. A change of the level id alone does not
    // get here as a configuration change.
    if (outcome.configChanged)
        emit signalGuardConfigChanged();
}

// Locks again because it reads the switch and the self level's label and number. A disabled guard
// is reported first, whatever changed.
void ZemvoGuardMgr::logOutcome(const QString &prefix, bool changed) const
{
    QMutexLocker hold(&m_mutex);
    if (!m_guardEnabled) {
        qCInfo(lcStore).noquote() << prefix + QStringLiteral("guard functions are successfully disabled in this security group.");
    } else if (!m_selfLevel) {
        qCCritical(lcStore).noquote() << prefix + QStringLiteral("self has invalid security level of nullptr.");
    } else if (changed) {
        qCInfo(lcStore).noquote() << prefix
                                         + QStringLiteral("guard functions are successfully enabled in this security group, ")
                                         + QStringLiteral("Self SecurityLevel = ") + m_selfLevel->label()
                                         + QStringLiteral("(") + QString::number(m_selfLevel->level())
                                         + QStringLiteral(")");
    } else {
        qCInfo(lcStore).noquote() << prefix + QStringLiteral("processed data update, no changes.");
    }
}

} // namespace ZemvoCore
