#pragma once

// The guided tours ("coachMark"): named, versioned sequences of coach marks
// read from the edition's sequences file, each started by a trigger event
// that a screen sends when it is first shown. Screens register the items the
// bubbles point at; a tour's progress is kept per sequence in the user's
// preferences (sealed there), so a finished tour stays away until its
// version is raised or the tutorials are reset. GUI thread.

#include <QMap>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>

class AnalyticsManager;
class Branding;
class QQuickItem;
class Settings;

class CoachMarkMgr : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap coachParameters READ coachParameters NOTIFY coachParametersChanged)
    Q_PROPERTY(bool showCoachMark READ showCoachMark NOTIFY showCoachMarkChanged)
    Q_PROPERTY(bool showTutorialPopup READ showTutorialPopup NOTIFY showTutorialPopupChanged)
public:
    enum ArrowPoints { Unknown = 0, North = 1, South = 2, East = 3, West = 4 };
    Q_ENUM(ArrowPoints)
    enum TutorialAction { SkipTutorial = 0, StartTutorial = 1, ResumeTutorial = 2 };
    Q_ENUM(TutorialAction)

    static constexpr int triggerDelayMs = 300;

    CoachMarkMgr(Branding *branding, Settings *settings, AnalyticsManager *analytics, QObject *parent = nullptr);

    QVariantMap coachParameters() const { return m_coachParameters; }
    bool showCoachMark() const { return m_showCoachMark; }
    bool showTutorialPopup() const { return m_showTutorialPopup; }
    QString currentSequence() const { return m_currentSequence; }
    QString currentIdentifier() const { return m_currentIdentifier; }
    bool triggerPending() const { return m_timer.isActive(); }

    // The texts a coach mark shows, "" for an unknown key.
    QString text(const QString &key) const { return m_texts.value(key); }

    Q_INVOKABLE void registerContainer(QVariant item);
    Q_INVOKABLE void registerItem(QVariant item, QString description, double maskWidth = 0, double maskHeight = 0,
                                  QPointF arrowOrigin = QPointF());
    Q_INVOKABLE void unregisterItem(QString description);
    Q_INVOKABLE void tutorialPopupClosed(CoachMarkMgr::TutorialAction action);
    Q_INVOKABLE void clearAllSavedTutorials();
    Q_INVOKABLE void cancelTrigger(QString event);

signals:
    void coachParametersChanged();
    void showCoachMarkChanged();
    void showTutorialPopupChanged();

public slots:
    void endCurrentSequence();
    void coachMarkClosed(QString identifier, QString nextIdentifier);
    void trigger(QString event, bool delay);
    void trigger(QString event) { trigger(event, false); }
    void reset();

private:
    struct CoachMark {
        QPointer<QQuickItem> item; // not owned; clears itself when the item goes
        QPoint arrowOffset;
        int maskHeight = 0;
        int maskWidth = 0;
        QString title;
        QString message;
        QString nextIdentifier;
    };
    struct Sequence {
        int version = 0;
        QString trigger;
        QString firstItem;
        QMap<QString, CoachMark> coachMarks;
    };
    struct Progress {
        int version = 0;
        QString identifier; // where to resume, or "finished"
    };

    void buildDefaultTexts();
    void loadSequences(const QString &fileName);
    QString eligibleStart(const QString &name, const Sequence &sequence) const;
    bool makeDueSequenceCurrent(const QString &event);
    void startSequenceForEvent(const QString &event, bool delay);
    void startWelcomeSequence();
    void showCurrentCoachMark();
    bool showableOnScreen(QQuickItem *item) const;
    void publishParameters(const CoachMark &coachMark);
    void saveProgress(const QString &name, int version, const QString &identifier);
    void loadProgress();
    void setShowCoachMark(bool show);
    void setShowTutorialPopup(bool show);

    QMap<QString, Sequence> m_sequences;
    QHash<QString, QString> m_texts;
    QVariantMap m_coachParameters;
    bool m_showCoachMark = false;
    bool m_showTutorialPopup = false;
    QString m_currentSequence;
    QString m_currentIdentifier;
    QPointer<QQuickItem> m_shownItem;
    int m_currentVersion = 0;
    QPointer<QQuickItem> m_container;
    Settings *m_settings = nullptr;
    AnalyticsManager *m_analytics = nullptr;
    Branding *m_branding = nullptr;
    QMap<QString, Progress> m_progress;
    QTimer m_timer;
};
