/*
 * Runs guided tours one at a time: a trigger event picks a due sequence, and its marks are then
 * shown in turn over the registered items. The constructor builds the texts and reads the
 * sequences; screens later attach a container and items to them. The current sequence, identifier
 * and version are the shared state: triggers set them, closing a mark moves the identifier on, and
 * ending or resetting the tour clears the two names. QML follows through the parameter map and two
 * visibility flags. Progress is kept in memory and written to the settings as text.
 */
#include "CoachMarkMgr.h"

#include "AnalyticsManager.h"
#include "Branding.h"
#include "Settings.h"
#include "UiStateLog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

const QString appReset = QStringLiteral("appReset");
// Serves twice: as the nextIdentifier that closes a playlist and as the stored identifier of a
// tour that has ended.
const QString finished = QStringLiteral("finished");
const QString firstFingerprintFirstView = QStringLiteral("firstFingerprintFirstView");
const QString quickResponsesFirstView = QStringLiteral("messageAreaInsertMenuQuickResponsesFirstView");
const QString insertMenuSequence = QStringLiteral("messageAreaInsertMenuSequence");
const QString quickResponsesSequence = QStringLiteral("messageAreaInsertMenuQuickResponsesSequence");
// Must equal the mark's identifier in the playlist, because endCurrentSequence looks the item up
// by it.
const QString quickResponseMark = QStringLiteral("MAIM_QuickResponse");
const char *showingProperty = "showingCoachmark";

// Null items are ignored. The property is looked up first because setProperty on an undeclared
// name would create a dynamic property that no QML binding sees.
void markShowing(QQuickItem *item, bool showing)
{
    if (item && item->metaObject()->indexOfProperty(showingProperty) >= 0)
        item->setProperty(showingProperty, showing);
}

// The horizontal part decides before the vertical one, so an offset of (5, -3) gives West and (0,
// -3) gives South. A zero offset is logged and gives Unknown.
CoachMarkMgr::ArrowPoints arrowPointsFor(QPoint offset)
{
    if (offset.x() > 0)
        return CoachMarkMgr::West;
    if (offset.x() < 0)
        return CoachMarkMgr::East;
    if (offset.y() > 0)
        return CoachMarkMgr::North;
    if (offset.y() < 0)
        return CoachMarkMgr::South;
    qCDebug(lcUiState) << "CoachMarkMgr: error for arrow points " << offset;
    return CoachMarkMgr::Unknown;
}

} // namespace

CoachMarkMgr::CoachMarkMgr(Branding *branding, Settings *settings, AnalyticsManager *analytics, QObject *parent)
    : QObject(parent), m_settings(settings), m_analytics(analytics), m_branding(branding)
{
    // The texts have to exist before the sequences are read, since loadSequences copies each
    // mark's title and message out of them.
    buildDefaultTexts();
    const QString fileName = m_branding ? m_branding->coachMarkFileName() : QString();
    if (fileName.isEmpty())
        qCDebug(lcUiState) << "CoachMarkMgr: No coach mark JSON file specified so skipping";
    else
        loadSequences(fileName);
    // Single shot, so one delayed trigger shows one mark; an active timer also tells
    // startSequenceForEvent that a tour is already waiting.
    m_timer.setSingleShot(true);
    m_timer.setInterval(triggerDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &CoachMarkMgr::showCurrentCoachMark);
}

// Fills the text table with two entries per mark, for example CM_PinConvo_title and
// CM_PinConvo_message. The texts are translated at this moment and stay in that language for the
// life of the object. Without branding the app name put in for %1 is empty.
void CoachMarkMgr::buildDefaultTexts()
{
    const QString appName = m_branding ? m_branding->copy_appShortName() : QString();
    const auto add = [this](const char *identifier, const QString &title, const QString &message) {
        m_texts.insert(QLatin1String(identifier) + QStringLiteral("_title"), title);
        m_texts.insert(QLatin1String(identifier) + QStringLiteral("_message"), message);
    };
    add("CM_CreateRoom", tr("Rooms"), tr("Rooms are great when you want moderator controls of a conversation, plus other awesome stuff. Click here to create a new room."));
    add("CM_PinConvo", tr("Pinning"), tr("You can pin/unpin your rooms, groups, and DMs by clicking on the three-dotted lines"));
    add("CM_CreateConvo", tr("Direct Messages"), tr("Want to ping someone 1:1? Try Direct Messages."));
    add("CM_SearchButton", tr("Search"), tr("Looking for a file or something else? Use keywords to search rooms, conversations, specific messages, or files. Click here to search."));
    add("CS_IButton", tr("New Profile Card"), tr("We've made some changes to your contacts' profile cards. Click the (i) to favorite, block, verify them, as well as change their display name."));
    add("SN_MyProfile", tr("Profile Management"), tr("We've made changes to how you can edit you profile and make it easier for people to connect to you. Click here to learn more."));
    add("PC_SecurityIcon", tr("Security Verification"), tr("For extra security we recommend verifying your contacts so you know you're receiving communications from someone you know. Click here to learn more."));
    add("FIN_SecurityCode", tr("Security Code"), tr("This is the security code you share with your contact. Compare this code with the code on their device to verify each other. You can also copy the code to your clipboard for easy sharing."));
    add("FIN_Scan", tr("Scan QR Code"), tr("Alternatively, tap here to open your camera and scan the QR code on your contacts device to automatically verify them. They can also scan the QR code on your device."));
    add("FIN_Verify", tr("Verify Contact"), tr("Once you are confident that you are communicating with the right person, click on the button to verify."));
    add("PC_EditPhoto", tr("Best Face Forward"), tr("Upload an avatar image to represent you on %1!  Note: only people in your network will be able to see your profile avatar.").arg(appName));
    add("PC_AddPhone", tr("Connections Made Easy"), tr("Adding your phone number is optional, but makes it easy for other %1 users that have you in their address book to find you.").arg(appName));
    add("PC_ShowStatus", tr("Make Yourself Available"), tr("Have you seen a little green dot next to someone's avatar? That means they're currently active on %1. Enable this feature to let your contacts know when you're online, idle, or away. Value some privacy? Turn it off!").arg(appName));
    add("MEPB_image", tr("New Features"), tr("We've added some new features to our messaging experience. Click here to learn more."));
    add("MAIM_File", tr("File Attachments"), tr("As always, you can securely share your file attachments with end-to-end encryption."));
    add("MAIM_Location", tr("Enhanced Location Sharing"), tr("Is someone sharing their real-time location with you? You can track your mobile contacts as they share it. As before, our Desktop users can continue to send their current location as well."));
    add("MAIM_QuickResponse", tr("New Quick Responses"), tr("In a rush? You can now send pre-configured messages in just a few clicks."));
    add("FPF_MenuButton", tr("Saved Items"), tr("Your saved items will save permanently in your room or conversation until it is deleted."));
    add("RM_MenuButton", tr("New Room Settings"), tr("Click here to view more information about this room, view a list of participants, view saved files, adjust notification preferences, or leave the room. Moderators can invite and remove users from a room, create new moderators, adjust message expiration and/or burn-on-read, remove saved files, and delete the room."));
    add("GCM_MenuButton", tr("New Conversation Settings"), tr("Click here to view more information about this conversation, adjust notification preferences, adjust message expiration and/or burn-on-read, view saved files for groups, or leave the conversation."));
    add("MSG_Reactions", tr("Emoji Reactions"), tr("Emoji reactions give you a quick way to respond and follow up to any message, without needing to type out a message."));
}

// A file that cannot be read leaves the manager without sequences.
void CoachMarkMgr::loadSequences(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QByteArray data = file.readAll();
    // Drops a leading UTF-8 byte order mark, which is three bytes long.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    // Data that does not parse, or has no such array, yields an empty array and so no sequences.
    const QJsonArray sequences = QJsonDocument::fromJson(data).object().value(QStringLiteral("sequences")).toArray();
    for (const QJsonValue &value : sequences) {
        const QJsonObject object = value.toObject();
        Sequence sequence;
        // A missing or non-numeric version reads as 0, which eligibleStart treats specially.
        sequence.version = object.value(QStringLiteral("version")).toInt();
        sequence.trigger = object.value(QStringLiteral("trigger")).toString();
        sequence.firstItem = object.value(QStringLiteral("firstItem")).toString();
        for (const QJsonValue &entry : object.value(QStringLiteral("playlist")).toArray()) {
            const QString identifier = entry.toObject().value(QStringLiteral("identifier")).toString();
            CoachMark mark;
            // An identifier without an entry in the text table gets an empty title and message;
            // the mark is still added.
            mark.title = m_texts.value(identifier + QStringLiteral("_title"));
            mark.message = m_texts.value(identifier + QStringLiteral("_message"));
            mark.nextIdentifier = entry.toObject().value(QStringLiteral("nextIdentifier")).toString();
            sequence.coachMarks.insert(identifier, mark);
        }
        // Sequences are keyed by name, so a later one with the same name replaces the earlier.
        m_sequences.insert(object.value(QStringLiteral("name")).toString(), sequence);
    }
}

// Sets the item whose coordinates the published mask positions use. A value that holds no
// QQuickItem leaves the former container in place. Until one is registered, showCurrentCoachMark
// returns without showing anything.
void CoachMarkMgr::registerContainer(QVariant item)
{
    if (auto *container = qobject_cast<QQuickItem *>(item.value<QObject *>()))
        m_container = container;
}

// Attaches a screen item to the marks whose identifier equals the description. Nothing is shown
// from here; the item is used when a tour reaches its mark. The items are held by guarded
// pointers, so a destroyed item reads as null and its place can be taken by a new registration.
void CoachMarkMgr::registerItem(QVariant item, QString description, double maskWidth, double maskHeight,
                                QPointF arrowOrigin)
{
    auto *quickItem = qobject_cast<QQuickItem *>(item.value<QObject *>());
    if (!quickItem) {
        qCDebug(lcUiState) << "CoachMarkMgr: Error registering coach mark item" << description;
        return;
    }
    for (Sequence &sequence : m_sequences) {
        auto mark = sequence.coachMarks.find(description);
        if (mark == sequence.coachMarks.end())
            continue;
        // A live item keeps its place: registering the same description again changes neither the
        // item nor its mask and arrow values.
        if (mark->item)
            return;
        mark->item = quickItem;
        // Mask sizes are cut to whole pixels (47.9 becomes 47), while toPoint rounds the arrow
        // offset to the nearest.
        mark->maskWidth = int(maskWidth);
        mark->maskHeight = int(maskHeight);
        mark->arrowOffset = arrowOrigin.toPoint();
    }
}

void CoachMarkMgr::unregisterItem(QString description) { m_sequences.remove(description); }

// Where a sequence starts or resumes for its trigger; empty when it is not
// due (finished at this version or later).
QString CoachMarkMgr::eligibleStart(const QString &name, const Sequence &sequence) const
{
    // A sequence with no stored progress is new to the user and starts at its first item, whatever
    // its version.
    const auto stored = m_progress.constFind(name);
    if (stored == m_progress.constEnd())
        return sequence.firstItem;
    // With progress stored at version 2, a sequence at version 2 resumes at the stored identifier
    // unless that is "finished", one at version 1 is not due, and one raised to 3 starts again
    // from its first item. Version 0 never counts as raised.
    if (sequence.version == 0 || stored->version >= sequence.version) {
        if (stored->version == sequence.version && stored->identifier != finished)
            return stored->identifier;
        return QString();
    }
    return sequence.firstItem;
}

// The first sequence (in name order) of this trigger that is due becomes
// the current one.
bool CoachMarkMgr::makeDueSequenceCurrent(const QString &event)
{
    // The map iterates in key order, which gives the name order. When nothing is due, the current
    // sequence is left as it was.
    for (auto it = m_sequences.cbegin(); it != m_sequences.cend(); ++it) {
        if (it->trigger != event)
            continue;
        const QString start = eligibleStart(it.key(), *it);
        if (start.isEmpty())
            continue;
        m_currentSequence = it.key();
        m_currentIdentifier = start;
        m_currentVersion = it->version;
        return true;
    }
    return false;
}

// Entry point for the events the screens send. The welcome tour goes its own way, without the
// timer; other events pass through startSequenceForEvent.
void CoachMarkMgr::trigger(QString event, bool delay)
{
    // Progress is read on the first trigger rather than in the constructor, and again on later
    // triggers for as long as the map is empty, as it is after a reset.
    if (m_progress.isEmpty())
        loadProgress();
    if (event == appReset) {
        startWelcomeSequence();
        return;
    }
    // The caller's delay choice counts for this one event only; the others that get this far
    // always wait for the timer.
    if (event != firstFingerprintFirstView)
        delay = true;
    // The quick responses tour is held back until the insert menu tour has an entry in the
    // progress, because that tour can cover the same feature and mark both as finished.
    if (event == quickResponsesFirstView && !m_progress.contains(insertMenuSequence))
        return;
    startSequenceForEvent(event, delay);
}

void CoachMarkMgr::startSequenceForEvent(const QString &event, bool delay)
{
    // The timer is tested first on purpose: makeDueSequenceCurrent overwrites the current
    // sequence, and a waiting tour would otherwise be swapped for another before its timeout.
    if (m_timer.isActive() || !makeDueSequenceCurrent(event))
        return;
    if (delay)
        m_timer.start();
    else
        showCurrentCoachMark();
}

// A tour that starts from its beginning asks the user first; a resumed one
// goes on at once.
void CoachMarkMgr::startWelcomeSequence()
{
    if (!makeDueSequenceCurrent(appReset))
        return;
    // For a tour whose first item is A, a start at A opens the popup and waits for
    // tutorialPopupClosed, while stored progress at B goes straight to B.
    if (m_currentIdentifier == m_sequences.value(m_currentSequence).firstItem)
        setShowTutorialPopup(true);
    else
        showCurrentCoachMark();
}

// Decides by the item's centre, so a partly cut off item can still be shown. In a window 800 wide,
// an item at x 780 with width 100 has its centre at 830 and is passed over. An item without a
// window is judged by its visibility alone.
bool CoachMarkMgr::showableOnScreen(QQuickItem *item) const
{
    if (!item->isVisible())
        return false;
    const QQuickWindow *window = item->window();
    if (!window)
        return true;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    return centre.x() <= window->width() && centre.y() <= window->height();
}

// Shows the mark at the current identifier, or walks along nextIdentifier to the first one whose
// item can be shown. It is called directly and by the timer, so it checks the state afresh: the
// container may have gone, or a reset may have cleared the names, since the trigger. An empty
// nextIdentifier also ends the walk, at the check on top of the loop.
void CoachMarkMgr::showCurrentCoachMark()
{
    for (;;) {
        if (!m_container || m_currentIdentifier.isEmpty() || m_currentSequence.isEmpty()) {
            qCDebug(lcUiState) << "CoachMarkMgr: Coach mark container has not been registered";
            return;
        }
        const auto sequence = m_sequences.constFind(m_currentSequence);
        if (sequence == m_sequences.constEnd() || !sequence->coachMarks.contains(m_currentIdentifier))
            break;
        const CoachMark mark = sequence->coachMarks.value(m_currentIdentifier);
        // The flag is taken off the previous item before the next one gets it, including an item
        // that was flagged in the last round and then found to be off screen.
        markShowing(m_shownItem, false);
        m_shownItem = mark.item;
        bool showable = mark.item != nullptr;
        if (showable) {
            markShowing(mark.item, true);
            showable = showableOnScreen(mark.item);
        }
        if (showable) {
            publishParameters(mark);
            break;
        }
        // Items that are not there or not on screen are passed over.
        m_currentIdentifier = mark.nextIdentifier;
        // The identifier already reads "finished" here, so endCurrentSequence reports the tour as
        // finished even when its last marks were passed over.
        if (m_currentIdentifier == finished) {
            endCurrentSequence();
            return;
        }
    }
    // The flag is raised after the parameters are published, so handlers of its change signal find
    // the new mark's values in place.
    setShowCoachMark(true);
}

// Hands the mark to QML as one map. Both the container and the mark's item must be alive, which
// showCurrentCoachMark has checked before the call.
void CoachMarkMgr::publishParameters(const CoachMark &mark)
{
    QQuickItem *item = mark.item;
    // The item's top left corner in container coordinates plus half its size: an item at (100, 40)
    // measuring 31 by 20 gives (115, 50), as the halves are cut to whole pixels.
    const QPoint centre = m_container->mapFromItem(item, QPointF(0, 0)).toPoint() +
                          QPoint(int(item->width() / 2), int(item->height() / 2));
    m_coachParameters = {{QStringLiteral("maskOrigin"), centre},
                         {QStringLiteral("maskWidth"), mark.maskWidth},
                         {QStringLiteral("maskHeight"), mark.maskHeight},
                         {QStringLiteral("arrowOffset"), mark.arrowOffset},
                         {QStringLiteral("description"), m_currentIdentifier},
                         {QStringLiteral("title"), mark.title},
                         {QStringLiteral("message"), mark.message},
                         {QStringLiteral("nextIdentifier"), mark.nextIdentifier},
                         {QStringLiteral("showSkipButton"), mark.nextIdentifier != finished},
                         {QStringLiteral("arrowPoints"), int(arrowPointsFor(mark.arrowOffset))}};
    emit coachParametersChanged();
}

// Answers the popup opened by startWelcomeSequence. Skipping ends the tour, which stores it as
// finished; the resume action only closes the popup and leaves the current sequence set.
void CoachMarkMgr::tutorialPopupClosed(CoachMarkMgr::TutorialAction action)
{
    if (action == StartTutorial && !m_currentSequence.isEmpty())
        showCurrentCoachMark();
    else if (action == SkipTutorial)
        endCurrentSequence();
    setShowTutorialPopup(false);
}

void CoachMarkMgr::coachMarkClosed(QString identifier, QString nextIdentifier)
{
    // Only the mark now current may move the tour on; a late or repeated close signal would
    // otherwise skip a mark.
    if (identifier != m_currentIdentifier) {
        qCDebug(lcUiState) << "CoachMarkMgr: an unexpected coach mark was closed";
        return;
    }
    // Set before the check for the end, because endCurrentSequence tells a finished tour from a
    // skipped one by this identifier.
    m_currentIdentifier = nextIdentifier;
    if (nextIdentifier == finished) {
        endCurrentSequence();
        return;
    }
    // QML sees an empty map between two marks, so values of the closed mark do not linger if the
    // next one cannot be shown.
    m_coachParameters.clear();
    emit coachParametersChanged();
    showCurrentCoachMark();
}

// A tour that ends counts as seen, whether it ran to its end or was skipped.
void CoachMarkMgr::endCurrentSequence()
{
    // Name and version are copied because the members are cleared or reused further down, while
    // the insert menu step at the end still needs them.
    const QString ended = m_currentSequence;
    const int version = m_currentVersion;
    if (!ended.isEmpty()) {
        saveProgress(ended, version, finished);
        // The identifier must still be set at this point. A tour left at MAIM_File is reported as
        // skipped, one whose identifier has become "finished" as finished.
        if (m_analytics && !m_currentIdentifier.isEmpty())
            m_analytics->addEvent(QStringLiteral("Coachmark ") + ended +
                                  (m_currentIdentifier == finished ? QStringLiteral(" finished")
                                                                   : QStringLiteral(" skipped")));
    }
    setShowCoachMark(false);
    m_currentIdentifier.clear();
    m_currentSequence.clear();
    m_coachParameters.clear();
    emit coachParametersChanged();
    if (ended != insertMenuSequence)
        return;
    // If the quick response item is visible when the insert menu tour ends, the separate quick
    // responses tour is stored as finished too, under the insert menu tour's version, so the user
    // is not shown the feature twice.
    const QQuickItem *quickResponse = m_sequences.value(insertMenuSequence).coachMarks.value(quickResponseMark).item;
    if (quickResponse && quickResponse->isVisible())
        saveProgress(quickResponsesSequence, version, finished);
}

// Replaces the entry for this name and writes the whole map, one text per sequence in the form
// name,version,identifier, such as "tour,2,finished". Names and identifiers must therefore hold no
// comma, or loadProgress rejects the text. Without settings nothing is kept, not even in memory.
void CoachMarkMgr::saveProgress(const QString &name, int version, const QString &identifier)
{
    if (!m_settings)
        return;
    m_progress.insert(name, {version, identifier});
    QStringList texts;
    for (auto it = m_progress.cbegin(); it != m_progress.cend(); ++it)
        texts.append(it.key() + QLatin1Char(',') + QString::number(it->version) + QLatin1Char(',') + it->identifier);
    m_settings->saveTutorialProgress(texts);
}

// Stops at the first faulty entry; those before it stay.
void CoachMarkMgr::loadProgress()
{
    m_progress.clear();
    if (!m_settings)
        return;
    for (const QString &text : m_settings->loadTutorialProgress()) {
        const QStringList parts = text.split(QLatin1Char(','));
        if (parts.size() != 3) {
            qCDebug(lcUiState) << "CoachMarkMgr: Error parsing stored sequences";
            return;
        }
        bool ok = false;
        const int version = parts.at(1).toInt(&ok);
        // toInt reports text that is no number through ok; the name and identifier must not be
        // empty, and the version must be at least 1.
        if (parts.at(0).isEmpty() || !ok || version <= 0 || parts.at(2).isEmpty()) {
            qCDebug(lcUiState) << "CoachMarkMgr: Error parsing stored sequence";
            return;
        }
        m_progress.insert(parts.at(0), {version, parts.at(2)});
    }
}

// Stops a delayed start if the current tour belongs to this event. A mark already on screen is
// unaffected, and the sequence stays current.
void CoachMarkMgr::cancelTrigger(QString event)
{
    if (!m_currentSequence.isEmpty() && m_sequences.value(m_currentSequence).trigger == event)
        m_timer.stop();
}

// Forgets the progress both in memory and in the settings, so that tours count as new again. A
// timer still running does no harm: showCurrentCoachMark finds the names empty and returns.
void CoachMarkMgr::reset()
{
    setShowCoachMark(false);
    setShowTutorialPopup(false);
    m_currentSequence.clear();
    m_currentVersion = 0;
    m_currentIdentifier.clear();
    m_progress.clear();
    if (m_settings)
        m_settings->saveTutorialProgress({});
}

void CoachMarkMgr::clearAllSavedTutorials()
{
    if (m_settings)
        m_settings->clearTutorialProgress();
}

// Emits only on a real change, so callers such as endCurrentSequence and reset can set the flag
// without checking it first.
void CoachMarkMgr::setShowCoachMark(bool show)
{
    if (show == m_showCoachMark)
        return;
    m_showCoachMark = show;
    emit showCoachMarkChanged();
}

void CoachMarkMgr::setShowTutorialPopup(bool show)
{
    if (show == m_showTutorialPopup)
        return;
    m_showTutorialPopup = show;
    emit showTutorialPopupChanged();
}
