#pragma once

#include "ConvoActivator.h"

#include <QPointer>
#include <QString>

class ConvoItem;
class ConvoModelMgr;

// The conversation on screen, as far as the window needs it today: which
// conversation is current (or the landing page), its header values, and
// the signed-in flag that gates desktop notifications. QML writes
// `vgroupID` or calls `activateConvo`; the list manager then publishes the
// conversation's message model as "convoMessages". Drafts, mentions,
// security levels and read marks join when the rest of the active
// conversation is built.
//
// GUI thread only.
class ActiveConvoController : public ConvoActivator
{
    Q_OBJECT
    Q_PROPERTY(QString vgroupID READ vgroupID WRITE setVgroupID NOTIFY currentConvoChanged)
    Q_PROPERTY(bool displayLanding READ displayLanding NOTIFY currentConvoChanged)
    Q_PROPERTY(QString convoTitle READ convoTitle NOTIFY convoPropertiesChanged)
    Q_PROPERTY(QString convoPurpose READ convoPurpose NOTIFY convoPropertiesChanged)
    Q_PROPERTY(bool isSecureRoom READ isSecureRoom NOTIFY convoPropertiesChanged)
    Q_PROPERTY(bool isGroupConvo READ isGroupConvo NOTIFY convoPropertiesChanged)
    Q_PROPERTY(bool isConvoOneToOne READ isConvoOneToOne NOTIFY convoPropertiesChanged)
    Q_PROPERTY(int convoTTL READ convoTTL NOTIFY convoPropertiesChanged)
    Q_PROPERTY(int convoBOR READ convoBOR NOTIFY convoPropertiesChanged)
    Q_PROPERTY(QString convoState READ convoState NOTIFY convoPropertiesChanged)
    Q_PROPERTY(bool mainWindowActive READ mainWindowActive WRITE setMainWindowActive NOTIFY mainWindowActiveChanged)
public:
    explicit ActiveConvoController(QObject *parent = nullptr);

    void setConvoModelMgr(ConvoModelMgr *manager);
    QPointer<ConvoItem> currentItem() const override { return m_current; }
    void refreshConvoProperties() override;
    void deactivateAllConvos() override;

    QString vgroupID() const;
    void setVgroupID(const QString &vgroupId) { activateConvo(vgroupId, true); }
    bool displayLanding() const;
    QString convoTitle() const;
    QString convoPurpose() const;
    bool isSecureRoom() const;
    bool isGroupConvo() const;
    bool isConvoOneToOne() const;
    int convoTTL() const;
    int convoBOR() const;
    QString convoState() const;
    bool mainWindowActive() const { return m_mainWindowActive; }
    void setMainWindowActive(bool active);

    // Set when a session has finished signing in, cleared at logout.
    bool loggedIn() const { return m_loggedIn; }
    void setLoggedIn(bool loggedIn) { m_loggedIn = loggedIn; }

    // False (and the current conversation kept) when no conversation of
    // the list has that id.
    Q_INVOKABLE bool activateConvo(const QString &vgroupId, bool scrollToBookmark = true);
    Q_INVOKABLE void activateLandingPage();

signals:
    void convoPropertiesChanged();
    void mainWindowActiveChanged();

private:
    void makeCurrent(ConvoItem *item);

    QPointer<ConvoModelMgr> m_manager;
    QPointer<ConvoItem> m_current;
    bool m_loggedIn = false;
    bool m_mainWindowActive = false;
};
