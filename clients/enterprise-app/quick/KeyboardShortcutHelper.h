#pragma once

#include <QObject>
#include <QVector>

class QQuickItem;

// Turns key presses on one window into named signals for its QML, and
// keeps the stack of items on top (popups, drawers, pickers) so that a key
// such as Escape acts only on the topmost one. Installed as an event filter
// on the application; presses on other windows are left alone, and no
// press is ever swallowed: it still reaches the window and its focus item.
class KeyboardShortcutHelper : public QObject
{
    Q_OBJECT
public:
    static constexpr int kUnregisterDelayMs = 100;

    using QObject::QObject;

    // The window whose presses become signals (not owned; null: none).
    void setWatchedWindow(QObject *window) { m_watchedWindow = window; }
    QObject *watchedWindow() const { return m_watchedWindow; }

    Q_INVOKABLE void registerTopLevelItem(QQuickItem *item);
    // Removes every entry of the item a little later, so that the key press
    // that hid it is still handled as its own.
    Q_INVOKABLE void unregisterTopLevelItem(QQuickItem *item);
    Q_INVOKABLE bool isTopLevel(QQuickItem *item);

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void hideWindow();
    void accept();
    void switchTab();
    void movePageUp();
    void movePageDown();
    void number(int number);
    void openNavMenu();
    void openSettings();
    void openSupport();
    void openAdminConsole();
    void showContactsContacts();
    void showContactsDirectory();
    void togglePresence();
    void showSearchPanel();
    void showSearchPanelStarredOnly();
    void jumpToConvoFilter();
    void selectRoomUp();
    void selectRoomDown();
    void selectConvoUp();
    void selectConvoDown();
    void createGroup();
    void createRoom();
    void createConvo();
    void manageRoomGroupConvo();
    void viewConvoParticipants();
    void viewPinnedFiles();
    void deleteRoom();
    void leaveRoom();
    void startCall();
    void scrollMessagesUp();
    void scrollMessagesDown();
    void jumpMessagesDown();
    void editLastMessage();
    void recallLastMessage();
    void jumpToBeginningMessageEntry();
    void jumpToEndMessageEntry();
    void showEmojiSelection();
    void showPlusMenu();
    void showUploadDialog();
    void shareLocation();
    void showQuickResponses();
    void startRecordVoiceMemo();
    void strikeThrough();
    void code();
    void codeBlock();
    void toggleMute();
    void muteAll();
    void toggleVideo();
    void toggleScreenShare();
    void showInviteToCall();

public slots:
    void reset();

private:
    // Emits the signals of the key under these modifiers; false when the
    // combination has no row.
    bool dispatch(int modifiers, int key);

    QVector<QQuickItem *> m_topLevelItems;
    QObject *m_watchedWindow = nullptr;
};
