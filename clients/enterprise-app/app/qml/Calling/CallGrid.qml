import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import NPLVideoWindow 1.0
import QtMultimedia 5.15
import ZemvoTheme 1.0
import zemvoapp.interfaces 1.0
import zemvoapp.widgets 1.0

// The call window: one tile per participant (the own tile among them),
// each painting its member's newest video frame, and the call's controls.
// The front controller loads it for a call, calls its functions and
// deletes it when the call is over; its own close button ends the call.
FullScreenableWindow {
    id: callWindow
    objectName: "callWindow"

    property bool isIncoming: false
    property int numParticipantsJoined: 0
    property int viewMode: 1
    property bool endButtonEnabled: true
    property bool cameraOn: false
    property bool microphoneMuted: typeof callParticipantsModel !== "undefined" && callParticipantsModel
                                   ? callParticipantsModel.selfUserAudioMute : false
    property string popupTitle: ""
    property string popupText: ""
    // What the screen chooser picked: a screen's or a window's index.
    property int sharedScreenIndex: 0
    property bool appSharingRequest: false
    readonly property bool sharingScreen: typeof callParticipantsModel !== "undefined" && callParticipantsModel
                                          && callParticipantsModel.screenShareState === CallParticipantsModel.SelfScreenShare

    title: qsTr("Call")
    // Never larger than the screen it opens on.
    width: Math.min(Theme.px(720), Screen.desktopAvailableWidth)
    height: Math.min(Theme.px(480), Screen.desktopAvailableHeight)
    minimumWidth: Math.min(Theme.px(400), width)
    minimumHeight: Math.min(Theme.px(300), height)
    color: "#242424"

    function setViewMode(convoType) { viewMode = convoType }
    function showAndRaise() { showNormal(); raise(); requestActivate() }
    function closeCallWindow() {
        shareBorder.active = false
        popupText = ""
        screenChooser.close()
        participantsDrawer.close()
        if (actuallyFullScreen || visibility === Window.FullScreen)
            showNormal()
        hide()
    }
    function showPopup(title, msg) { popupTitle = title; popupText = msg }
    function updateCameraMuteState(mute) { cameraOn = !mute }
    function updateEndButtonEnabled(enable) { endButtonEnabled = enable }
    function restartScreenSharing() { loadShareBorder() }
    // Called by the screen chooser with its pick set.
    function startScreenSharing() {
        loadShareBorder()
        callParticipantsModel.screenShareState = CallParticipantsModel.SelfScreenShare
        callQmlController.signalStartScreenShare(sharedScreenIndex, appSharingRequest)
    }
    // The border around what is shared: a window's follows the window and
    // shows itself; a screen's shows while the share runs.
    function loadShareBorder() {
        shareBorder.active = false
        shareBorder.setSource(appSharingRequest ? "ApplicationHighlightBorder.qml" : "DesktopHighlightBorder.qml",
                              appSharingRequest ? { foreignWindowId: appCaptureImageProvider.id(sharedScreenIndex) }
                                                : { screenIndex: sharedScreenIndex, visible: sharingScreen })
        shareBorder.active = true
    }
    // The microphone and share buttons' clicks, also from the floating bar.
    function muteButtonClicked() {
        microphoneMuted ? callQmlController.signalUnmuteAudio() : callQmlController.signalMuteAudio()
    }
    function shareButtonClicked() {
        if (sharingScreen)
            stopScreenSharing()
        else if (callParticipantsModel.callActive)
            screenChooser.open()
    }
    function stopScreenSharing() {
        callParticipantsModel.screenShareState = CallParticipantsModel.NoScreenShare
        callQmlController.signalStopScreenShare()
    }

    // This window has no stage: every participant's video shows in their
    // own tile.
    Component.onCompleted: callParticipantsModel.heroWindowVisible = false

    // The caller hears the ring-back tone until the other side answers.
    Loader {
        active: typeof incomingCallHelper !== "undefined" && incomingCallHelper && incomingCallHelper.callRingBack
        sourceComponent: SoundEffect {
            source: "qrc:/etc/ringbacktone.wav"
            loops: 10
            Component.onCompleted: play()
        }
    }

    // A participant leaving is heard, when the user asked for it in the
    // calling settings: one tone at a time, each a new player on the
    // output that is the default at that moment.
    property QtObject leaveTone: null
    Component {
        id: leaveToneComponent
        SoundEffect {
            source: "qrc:/etc/end.wav"
            onStatusChanged: {
                if (status === SoundEffect.Ready)
                    play()
                else if (status === SoundEffect.Error)
                    destroy()
            }
            onPlayingChanged: if (!playing) destroy()
        }
    }
    Connections {
        target: typeof callParticipantsModel !== "undefined" ? callParticipantsModel : null
        function onUserRemoved() {
            if (typeof zemvoSettings !== "undefined" && zemvoSettings.participantLeaveSound && !callWindow.leaveTone)
                callWindow.leaveTone = leaveToneComponent.createObject(callWindow)
        }
    }

    // The device choice starts afresh whenever the call begins or ends.
    Connections {
        target: typeof zemvoDashboardData !== "undefined" ? zemvoDashboardData : null
        function onInCallChanged() {
            if (typeof avDeviceSelectionHelper !== "undefined" && avDeviceSelectionHelper)
                avDeviceSelectionHelper.reset()
        }
    }

    Loader { id: shareBorder; active: false }
    onSharingScreenChanged: {
        if (!sharingScreen)
            shareBorder.active = false
        else if (shareBorder.item && !appSharingRequest)
            shareBorder.item.visible = true
    }

    // The window's own close ends the call.
    onClosing: {
        close.accepted = false
        callQmlController.signalStopAudioVideoSession()
        closeCallWindow()
    }

    GridView {
        id: tiles
        objectName: "callTiles"
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: controls.top
                  margins: Theme.px(8) }
        // The model's own count: the view's count is told from inside its
        // layout, where setting the cells again would loop.
        readonly property int tileCount: sortedCallParticipantsModel ? sortedCallParticipantsModel.count : 0
        readonly property int columns: Math.max(1, Math.ceil(Math.sqrt(Math.max(1, tileCount))))
        cellWidth: Math.floor(width / columns)
        cellHeight: Math.floor(height / Math.max(1, Math.ceil(tileCount / columns)))
        interactive: false
        model: sortedCallParticipantsModel
        delegate: Rectangle {
            objectName: "callTile"
            width: tiles.cellWidth - Theme.px(8)
            height: tiles.cellHeight - Theme.px(8)
            radius: Theme.px(6)
            color: "#3a3a3a"
            clip: true
            NPLVideoWindow {
                id: video
                objectName: "callTileVideo"
                anchors.fill: parent
                visible: !callAvatarView
                videoModel: callParticipantsModel.videoModel
                mirrored: callMirrored
                property int frame: callFrameNumber
                onFrameChanged: grabAndShowFrame(userName)
            }
            Label {
                anchors.centerIn: parent
                visible: callAvatarView
                text: callDisplayNameShort
                textFormat: Text.PlainText
                color: "#ffffff"
                font.pointSize: Theme.pt(Theme.display)
                font.weight: Font.DemiBold
            }
            Label {
                anchors { left: parent.left; bottom: parent.bottom; margins: Theme.px(8) }
                text: callAudioMuted ? qsTr("%1 (muted)").arg(displayName) : displayName
                textFormat: Text.PlainText
                color: "#ffffff"
                font.pointSize: Theme.pt(Theme.small)
                background: Rectangle { color: "#80000000"; radius: Theme.px(3) }
                leftPadding: Theme.px(6); rightPadding: Theme.px(6)
            }
        }
    }

    // The call's people and the invitations into it, over the tiles' top
    // right corner.
    Button {
        objectName: "callParticipantsButton"
        anchors { right: parent.right; top: parent.top; margins: Theme.px(16) }
        width: Theme.px(112)
        height: Theme.px(32)
        visible: callParticipantsModel.isHost || callParticipantsModel.callActive
        text: qsTr("Participants")
        Accessible.name: text
        contentItem: Label {
            text: parent.text
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            color: Theme.textPrimary
            font.pointSize: Theme.pt(Theme.small)
        }
        // Light on the dark tiles and on any picture.
        background: Rectangle {
            radius: height / 2
            color: parent.down ? Theme.divider : parent.hovered ? Theme.base : Theme.fill
            opacity: 0.92
        }
        onClicked: participantsDrawer.active ? participantsDrawer.close() : participantsDrawer.open()
    }

    Rectangle {
        id: controls
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: Theme.px(64)
        color: "#1a1a1a"
        // The call's settings, at the bar's right end.
        Button {
            objectName: "callSettingsButton"
            anchors { right: parent.right; rightMargin: Theme.px(16); verticalCenter: parent.verticalCenter }
            width: Theme.px(96)
            text: qsTr("Settings")
            checkable: true
            checked: settingsDrawer.active
            Accessible.name: text
            onClicked: settingsDrawer.active ? settingsDrawer.close() : settingsDrawer.open()
        }
        // Sharing a screen or window, at the bar's left end.
        Button {
            objectName: "shareButton"
            anchors { left: parent.left; leftMargin: Theme.px(16); verticalCenter: parent.verticalCenter }
            width: Theme.px(120)
            // Only once the call is up on the hub.
            enabled: callWindow.sharingScreen || (typeof callParticipantsModel !== "undefined" && callParticipantsModel
                                                  && callParticipantsModel.callActive)
            text: callWindow.sharingScreen ? qsTr("Stop sharing") : qsTr("Share screen")
            Accessible.name: text
            onClicked: callWindow.shareButtonClicked()
        }
        RowLayout {
            anchors.centerIn: parent
            spacing: Theme.px(16)
            Button {
                objectName: "muteButton"
                text: callWindow.microphoneMuted ? qsTr("Unmute") : qsTr("Mute")
                Accessible.name: text
                onClicked: callWindow.muteButtonClicked()
            }
            Button {
                objectName: "cameraButton"
                text: callWindow.cameraOn ? qsTr("Stop video") : qsTr("Start video")
                Accessible.name: text
                onClicked: callWindow.cameraOn ? callQmlController.signalDropVideo()
                                               : callQmlController.signalAddVideo()
            }
            Button {
                objectName: "endCallButton"
                text: qsTr("End call")
                enabled: callWindow.endButtonEnabled
                Accessible.name: text
                palette.button: Theme.danger
                palette.buttonText: "#ffffff"
                onClicked: {
                    callParticipantsModel.screenShareState = CallParticipantsModel.NoScreenShare
                    callQmlController.signalStopAudioVideoSession()
                    callWindow.closeCallWindow()
                }
            }
        }
    }

    Rectangle {
        anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; topMargin: Theme.px(16) }
        visible: callWindow.popupText.length > 0
        width: Math.min(parent.width - Theme.px(32), popupLabel.implicitWidth + Theme.px(32))
        height: popupLabel.implicitHeight + Theme.px(20)
        radius: Theme.px(6)
        color: "#f0ffffff"
        Label {
            id: popupLabel
            anchors.centerIn: parent
            width: Math.min(implicitWidth, callWindow.width - Theme.px(64))
            wrapMode: Text.Wrap
            text: callWindow.popupTitle.length > 0 ? callWindow.popupTitle + "\n" + callWindow.popupText
                                                   : callWindow.popupText
            textFormat: Text.PlainText
            color: Theme.textPrimary
        }
    }

    // A notice that hides itself (an invitation into the call); a new one
    // replaces the text and shows for the full time again.
    property string toastText: ""
    Connections {
        target: typeof callQmlController !== "undefined" ? callQmlController : null
        function onSignalTimeredToast(title, message) {
            if (message.length === 0)
                return
            callWindow.toastText = title.length > 0 ? title + "\n" + message : message
            toastTimer.restart()
        }
    }
    Timer {
        id: toastTimer
        interval: 3000
        onTriggered: callWindow.toastText = ""
    }
    Rectangle {
        objectName: "callToast"
        anchors { horizontalCenter: parent.horizontalCenter; bottom: controls.top; bottomMargin: Theme.px(16) }
        visible: callWindow.toastText.length > 0
        width: Math.min(parent.width - Theme.px(32), toastLabel.implicitWidth + Theme.px(32))
        height: toastLabel.implicitHeight + Theme.px(16)
        radius: Theme.px(6)
        color: "#f2f2f2"
        Label {
            id: toastLabel
            anchors.centerIn: parent
            width: Math.min(implicitWidth, callWindow.width - Theme.px(64))
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            text: callWindow.toastText
            textFormat: Text.PlainText
            color: Theme.textPrimary
        }
    }

    // The call's settings: the devices in call mode, at the window's right.
    Loader {
        id: settingsDrawer
        objectName: "callSettingsDrawer"
        anchors { top: parent.top; bottom: controls.top; right: parent.right }
        width: Theme.px(376)
        active: false
        function open() {
            participantsDrawer.close()
            avDeviceSelectionHelper.avTestWindowContext = AVDeviceSelectionHelper.InMeeting
            avDeviceSelectionHelper.avTestWindowTitle = qsTr("Call Settings")
            avDeviceSelectionHelper.refresh()
            active = true
        }
        function close() { active = false }
        sourceComponent: CallAVTestSidePopout {
            onCloseRequested: settingsDrawer.close()
        }
    }

    // The call's people, at the window's right; one drawer at a time.
    Loader {
        id: participantsDrawer
        objectName: "callParticipantsDrawer"
        anchors { top: parent.top; bottom: controls.top; right: parent.right }
        width: Math.min(callWindow.width, Theme.px(360))
        active: false
        // Compiled only when first opened, so the window loads no faster
        // or slower for it.
        function open() {
            settingsDrawer.close()
            setSource("CallParticipants.qml", { isRoom: callWindow.viewMode === 3 })
            active = true
        }
        function close() { active = false }
    }
    Connections {
        target: participantsDrawer.item
        // Closed once the click that asked for it has been handled.
        function onCloseRequested() { Qt.callLater(participantsDrawer.close) }
    }
    Connections {
        target: typeof keyboardShortcutHelperCallWindow !== "undefined" ? keyboardShortcutHelperCallWindow : null
        function onShowInviteToCall() { participantsDrawer.open() }
    }

    ScreenSelectionDialog {
        id: screenChooser
        callWindow: callWindow
    }
}
