#pragma once

#include "ZemvoSecurityLevel.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRecursiveMutex>

#include <optional>

class QJsonArray;
class QJsonObject;

namespace ZemvoCore {

// The network's security levels and its guard switch. The login answer
// (task worker), the push channel's settings documents (push-channel
// worker) and the database load change them; the GUI thread and the
// message commit thread read them. One recursive lock guards the levels,
// the references and the switch, and every level's values: code outside
// reads a level with `valuesOf` or under `Locker`. Signals are emitted
// after the lock is released; QML and the conversation models receive them
// queued. Levels have no Qt parent: the manager owns them, deletes them
// with itself and releases removed ones by a deferred delete on its own
// thread.
class ZemvoGuardMgr : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool guardEnabled READ guardEnabled NOTIFY signalGuardConfigChanged)

public:
    using Level = QPointer<ZemvoSecurityLevel>;

    // Holds the manager's lock: pointers of `getLevel` and the levels'
    // values stay valid while it lives.
    class Locker
    {
    public:
        explicit Locker(const ZemvoGuardMgr *manager);
        ~Locker();

    private:
        const ZemvoGuardMgr *m_manager;
    };

    explicit ZemvoGuardMgr(QObject *parent = nullptr);
    ~ZemvoGuardMgr() override;

    // The process's guard manager (installed by the runtime), or null.
    static ZemvoGuardMgr *installed();
    static void install(ZemvoGuardMgr *manager);

    bool doLogin(const QJsonObject &config, bool applyToConvos);
    bool updateFromSwitchboard(const QJsonObject &permissions);
    bool loadPermissions(const QJsonObject &permissions);
    bool loadLevels(const QJsonArray &levels);
    void deleteLevels(const QJsonArray &levels);
    // The level with the id; the zero level when the guard is off or no
    // level has it.
    Level getLevel(int id) const;
    // The self user takes the self level's id; a changed id refreshes
    // every conversation's guard.
    void applySelfLevel();

    bool guardEnabled() const;
    int selfLevelId() const;
    Level selfLevel() const;
    Level zeroLevel() const;
    // What conversations compare with: the self level, else the zero level.
    Level referenceLevel() const;
    std::optional<ZemvoSecurityLevel::Values> valuesOf(const Level &level) const;

signals:
    void signalGuardConfigChanged();

private:
    struct Outcome
    {
        bool changed = false;
        bool configChanged = false; // signalGuardConfigChanged is due
    };

    Outcome loadPermissionsLocked(const QJsonObject &permissions);
    Outcome loadLevelsLocked(const QJsonArray &levels);
    void deleteLevelsLocked(const QJsonArray &levels);
    bool putLevelLocked(const ZemvoSecurityLevel::Values &values);
    void releaseLevelLocked(ZemvoSecurityLevel *level);
    void deleteReleasedLevels();
    void logOutcome(const QString &prefix, bool changed) const;
    void finish(const Outcome &outcome);

    mutable QRecursiveMutex m_mutex;
    bool m_guardEnabled = false;
    int m_selfLevelId = 0;
    Level m_selfLevel;
    Level m_zeroLevel;
    ZemvoSecurityLevel m_defaultLevel;
    QHash<int, Level> m_levels;
    QList<ZemvoSecurityLevel *> m_released; // awaiting their deferred delete
};

} // namespace ZemvoCore
