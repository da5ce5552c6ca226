/*
 * Turns each fresh key press on the watched window into the signals of the one table row it
 * matches. eventFilter drops presses that do not count and reduces the modifiers to Ctrl, Shift
 * and Alt; dispatch then handles plain digits itself and looks up the rest. Separately, a list of
 * items works as a stack: registering pushes, unregistering removes after a delay, and isTopLevel
 * compares with the last entry. The two halves share no state: dispatch emits whatever is on top,
 * so a receiver has to ask isTopLevel itself.
 */
#include "KeyboardShortcutHelper.h"

#include <QKeyEvent>
#include <QTimer>

#include <initializer_list>

namespace {

constexpr int kNone = 0;
constexpr int kCtrl = Qt::ControlModifier;
constexpr int kShift = Qt::ShiftModifier;
constexpr int kAlt = Qt::AltModifier;

using Signal = void (KeyboardShortcutHelper::*)();

// One row of the table: these modifiers (exactly) and one of the keys emit
// the signals in order; no signals marks the press accepted only.
struct Shortcut {
    // Compared with ==, so Ctrl+Shift+F never falls back to the Ctrl+F row.
    int modifiers;
    std::initializer_list<int> keys;
    std::initializer_list<Signal> emits;
};

using H = KeyboardShortcutHelper;

// The first matching row wins, so a second row with the same modifiers and key would never run.
// The arrays behind the initializer lists live as long as this table because it is initialised in
// place; a Shortcut built inside a function and copied out would point at dead arrays.
const Shortcut kShortcuts[] = {
    {kNone, {Qt::Key_Escape}, {&H::hideWindow}},
    {kNone, {Qt::Key_Return, Qt::Key_Enter}, {&H::accept}},
    {kNone, {Qt::Key_Tab}, {&H::switchTab}},
    {kNone, {Qt::Key_PageUp}, {&H::movePageUp}},
    {kNone, {Qt::Key_PageDown}, {&H::movePageDown}},
    {kNone, {Qt::Key_Up}, {&H::scrollMessagesUp}},
    {kNone, {Qt::Key_Down}, {&H::scrollMessagesDown}},
    {kNone, {Qt::Key_M}, {&H::toggleMute}},
    {kNone, {Qt::Key_V}, {&H::toggleVideo}},
    {kNone, {Qt::Key_S}, {&H::toggleScreenShare}},
    {kNone, {Qt::Key_F1}, {&H::openSupport}},
    {kAlt, {Qt::Key_Up}, {&H::selectRoomUp}},
    {kAlt, {Qt::Key_Down}, {&H::selectRoomDown}},
    {kShift, {Qt::Key_Down}, {&H::jumpMessagesDown}},
    {kShift, {Qt::Key_Up}, {}},
    {kShift | kAlt, {Qt::Key_Up}, {&H::selectConvoUp}},
    {kShift | kAlt, {Qt::Key_Down}, {&H::selectConvoDown}},
    {kCtrl, {Qt::Key_Slash}, {&H::openNavMenu}},
    {kCtrl, {Qt::Key_Comma}, {&H::openSettings}},
    {kCtrl, {Qt::Key_Apostrophe}, {&H::openAdminConsole}},
    {kCtrl, {Qt::Key_F}, {&H::showSearchPanel}},
    {kCtrl, {Qt::Key_Up}, {&H::editLastMessage}},
    {kCtrl, {Qt::Key_Down}, {&H::recallLastMessage}},
    {kCtrl, {Qt::Key_Plus, Qt::Key_Equal}, {&H::showPlusMenu, &H::showInviteToCall}},
    {kCtrl, {Qt::Key_M}, {&H::muteAll, &H::manageRoomGroupConvo}},
    {kCtrl, {Qt::Key_D}, {&H::deleteRoom}},
    {kCtrl, {Qt::Key_L}, {&H::leaveRoom}},
    {kCtrl, {Qt::Key_K}, {&H::startCall}},
    {kCtrl, {Qt::Key_BracketLeft}, {&H::showQuickResponses}},
    {kCtrl, {Qt::Key_J}, {&H::jumpToConvoFilter}},
    {kCtrl, {Qt::Key_E}, {&H::viewConvoParticipants}},
    {kCtrl, {Qt::Key_P}, {&H::viewPinnedFiles}},
    {kCtrl | kAlt, {Qt::Key_Left}, {&H::jumpToBeginningMessageEntry}},
    {kCtrl | kAlt, {Qt::Key_Right}, {&H::jumpToEndMessageEntry}},
    {kCtrl | kShift, {Qt::Key_F}, {&H::showSearchPanelStarredOnly}},
    {kCtrl | kShift, {Qt::Key_G}, {&H::createGroup}},
    {kCtrl | kShift, {Qt::Key_Backslash, Qt::Key_Bar}, {&H::showEmojiSelection}},
    {kCtrl | kShift, {Qt::Key_V}, {&H::startRecordVoiceMemo}},
    {kCtrl | kShift, {Qt::Key_E}, {&H::showContactsContacts}},
    {kCtrl | kShift, {Qt::Key_D}, {&H::showContactsDirectory}},
    {kCtrl | kShift, {Qt::Key_R}, {&H::createRoom}},
    {kCtrl | kShift, {Qt::Key_M}, {&H::createConvo}},
    {kCtrl | kShift, {Qt::Key_P}, {&H::togglePresence}},
    {kCtrl | kShift, {Qt::Key_U}, {&H::showUploadDialog}},
    {kCtrl | kShift, {Qt::Key_L}, {&H::shareLocation}},
    {kCtrl | kShift, {Qt::Key_X}, {&H::strikeThrough}},
    {kCtrl | kShift, {Qt::Key_C}, {&H::codeBlock}},
    {kCtrl | kShift, {Qt::Key_I}, {&H::code}},
};

} // namespace

void KeyboardShortcutHelper::reset()
{
    m_topLevelItems.clear();
}

void KeyboardShortcutHelper::registerTopLevelItem(QQuickItem *item)
{
    m_topLevelItems.append(item);
}

void KeyboardShortcutHelper::unregisterTopLevelItem(QQuickItem *item)
{
    // With this as context the call is dropped if the helper is destroyed first. The item may be
    // gone by then, too: its pointer is only compared, never followed.
    QTimer::singleShot(kUnregisterDelayMs, this, [this, item] {
        if (!m_topLevelItems.isEmpty())
            m_topLevelItems.removeAll(item);
    });
}

bool KeyboardShortcutHelper::isTopLevel(QQuickItem *item)
{
    // last() must not be called on an empty list, hence the order of the tests.
    return !m_topLevelItems.isEmpty() && m_topLevelItems.last() == item;
}

bool KeyboardShortcutHelper::dispatch(int modifiers, int key)
{
    // The digit keys are consecutive, so Key_7 gives number(7). A digit with a modifier goes on to
    // the table, which has no row for one.
    if (modifiers == kNone && key >= Qt::Key_0 && key <= Qt::Key_9) {
        emit number(key - Qt::Key_0);
        return true;
    }
    for (const Shortcut &row : kShortcuts) {
        if (row.modifiers != modifiers)
            continue;
        for (const int k : row.keys) {
            if (k != key)
                continue;
            // Ctrl+M emits muteAll, then manageRoomGroupConvo. For Shift+Up the loop runs zero
            // times and the press still counts as handled.
            for (const Signal signal : row.emits)
                (this->*signal)();
            return true;
        }
    }
    return false;
}

// Always answers false: the press goes on to the window and its focus item.
bool KeyboardShortcutHelper::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !m_watchedWindow || watched != m_watchedWindow)
        return QObject::eventFilter(watched, event);
    auto *press = static_cast<QKeyEvent *>(event);
    // A held key repeats its press; without this test holding M would toggle mute over and over.
    if (press->isAutoRepeat())
        return QObject::eventFilter(watched, event);
    // Other modifier bits are masked out: keypad digits and keypad Enter carry KeypadModifier and
    // would otherwise miss the kNone comparison.
    const int modifiers = int(press->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier));
    if (dispatch(modifiers, press->key()))
        press->accept();
    return QObject::eventFilter(watched, event);
}
