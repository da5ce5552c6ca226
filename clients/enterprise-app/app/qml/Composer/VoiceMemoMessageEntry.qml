import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import ZemvoTheme 1.0

// The composer bar: the emoji picker, the text field (growing to a few
// lines, then scrolling), the marker buttons (bold, italic, strike-through,
// code, code block: pointer only, the keys have their shortcuts; not in a
// narrow bar), the
// microphone's place and the send button. The microphone shows while the
// field is empty on a network with files; it records once the recorder is
// there.
FocusScope {
    id: root

    required property QtObject contract
    readonly property alias textArea: entry

    signal sent()

    // A draft goes only with the server connected, when it has text and is
    // shorter than the network's limit.
    function sendMsg() {
        if (!zemvoDashboardData || !zemvoDashboardData.isServerConnected) {
            contract.showServerConnectionError()
            return
        }
        var length = convoActivator ? convoActivator.getDraftMessageLength() : 0
        if (length <= 0)
            return
        if (environmentMgr && length >= environmentMgr.maxMessageSize) {
            contract.showMessageBox(qsTr("This message is too long to send."), "", [], undefined, true)
            return
        }
        contract.newMessageEntered()
        if (typeof analyticsManager !== "undefined" && analyticsManager)
            analyticsManager.addEvent("Message Sent")
        sent()
    }

    // A marker button acts on the field's selection as its key would.
    function toggleMarker(name) {
        var handler = entry.documentHandler
        if (name === "bold") handler.insertBoldMarkers()
        else if (name === "italic") handler.insertItalicMarkers()
        else if (name === "strike") handler.insertStrikeThoughMarkers()
        else if (name === "code") handler.insertCodeMarkers()
        else handler.insertBlockQuoteMarkers()
        entry.forceActiveFocus()
    }
    // No recording during a call.
    function startVoiceMemo() {
        if (zemvoDashboardData && zemvoDashboardData.inCall) {
            contract.showMessageBox(qsTr("Voice memo recordings are disabled during active calls."),
                                    qsTr("VOICE MEMO DISABLED"), [], undefined, true)
            return
        }
        voiceMemoRecorder.record()
    }

    implicitHeight: bar.implicitHeight + Theme.px(16)

    Rectangle {
        anchors.fill: parent
        color: Theme.base
        Rectangle {
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: 1
            color: Theme.divider
        }
    }

    // The text field comes first in the keyboard's order, then the emoji
    // button on its left and the send button on its right: the buttons are
    // placed by anchors, so the order is that of the declarations.
    Item {
        id: bar
        anchors { fill: parent; margins: Theme.px(8) }
        implicitHeight: Math.max(scroller.height, emojiButton.implicitHeight, sendButton.implicitHeight)

        ScrollView {
            id: scroller
            anchors { left: fileButton.visible ? fileButton.right : emojiButton.right; right: markers.visible ? markers.left : markers.right
                      verticalCenter: parent.verticalCenter
                      leftMargin: Theme.px(8); rightMargin: Theme.px(8) }
            height: Math.min(entry.implicitHeight, Theme.px(120))
            clip: true
            MessageEntryTextArea {
                id: entry
                focus: true
                mentionPopup: root.contract.atMentionPopup !== undefined ? root.contract.atMentionPopup : null
                shortcodePopup: root.contract.emojiShortcodePopup !== undefined ? root.contract.emojiShortcodePopup : null
                placeholderText: !convoActivator || !environmentMgr ? ""
                                 : convoActivator.convoBOR > 0 && convoActivator.convoBOR < convoActivator.convoTTL
                                   ? qsTr("Burn-on-read after %1").arg(environmentMgr.getRemainingStringFromTTL(convoActivator.convoBOR))
                                   : qsTr("Expires in %1").arg(environmentMgr.getRemainingStringFromTTL(convoActivator.convoTTL))
                onSendRequested: root.sendMsg()
                onBoxRequested: function (text) { root.contract.showMessageBox(text, "", [], undefined, true) }
                // Tab moves on to the bar's buttons instead of typing a tab.
                Keys.onTabPressed: entry.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                Keys.onBacktabPressed: entry.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
            }
        }
        ToolButton {
            id: emojiButton
            objectName: "emojiButton"
            anchors { left: parent.left; bottom: parent.bottom }
            enabled: entry.synced
            icon.source: Theme.icon("ic_emoji", Theme.textSecondary)
            icon.color: "transparent"
            icon.width: Theme.px(22)
            icon.height: Theme.px(22)
            display: AbstractButton.IconOnly
            Accessible.name: qsTr("Insert emoji")
            onClicked: picker.open()
            EmojiPicker {
                id: picker
                y: -height - Theme.px(4)
                onPicked: function (name) { entry.insertEmoji(name) }
            }
        }
        FileAttachButton {
            id: fileButton
            anchors { left: emojiButton.right; bottom: parent.bottom }
            contract: root.contract
            synced: entry.synced
        }
        Row {
            id: markers
            objectName: "markerButtons"
            // A narrow bar keeps its width for the text; the keys remain.
            visible: bar.width >= Theme.px(560)
            anchors { right: locationButton.visible ? locationButton.left : micButton.visible ? micButton.left : sendButton.left
                      bottom: parent.bottom }
            Repeater {
                model: [
                    {name: "bold", label: "B", tip: qsTr("Bold"), weight: Font.Bold, italic: false},
                    {name: "italic", label: "I", tip: qsTr("Italic"), weight: Font.Normal, italic: true},
                    {name: "strike", label: "S", tip: qsTr("Strike through"), weight: Font.Normal, italic: false},
                    {name: "code", label: "</>", tip: qsTr("Code"), weight: Font.Normal, italic: false},
                    {name: "block", label: "{ }", tip: qsTr("Code block"), weight: Font.Normal, italic: false},
                ]
                delegate: ToolButton {
                    objectName: "marker_" + modelData.name
                    enabled: entry.synced
                    focusPolicy: Qt.NoFocus
                    text: modelData.label
                    font.pointSize: Theme.pt(Theme.body)
                    font.weight: modelData.weight
                    font.italic: modelData.italic
                    font.strikeout: modelData.name === "strike"
                    font.family: modelData.name === "code" || modelData.name === "block" ? "monospace" : ""
                    palette.buttonText: Theme.textSecondary
                    Accessible.name: modelData.tip
                    ToolTip.visible: hovered
                    ToolTip.text: modelData.tip
                    onClicked: root.toggleMarker(modelData.name)
                }
            }
        }
        ToolButton {
            id: locationButton
            objectName: "locationButton"
            anchors { right: micButton.visible ? micButton.left : sendButton.left; bottom: parent.bottom }
            visible: environmentMgr && environmentMgr.locationEnabled && entry.length === 0
            enabled: entry.synced
            focusPolicy: Qt.NoFocus
            icon.source: Theme.icon("ic_location", enabled ? Theme.textSecondary : Theme.textDisabled)
            icon.color: "transparent"
            icon.width: Theme.px(20)
            icon.height: Theme.px(20)
            display: AbstractButton.IconOnly
            Accessible.name: qsTr("Share your location")
            onClicked: Window.window.sigGetLocation()
        }
        ToolButton {
            id: micButton
            objectName: "voiceMemoButton"
            anchors { right: sendButton.left; bottom: parent.bottom }
            visible: environmentMgr && environmentMgr.filesEnabled && entry.length === 0
            enabled: entry.synced && typeof voiceMemoRecorder !== "undefined" && voiceMemoRecorder !== null
            focusPolicy: Qt.NoFocus
            icon.source: Theme.icon("ic_mic", enabled ? Theme.textSecondary : Theme.textDisabled)
            icon.color: "transparent"
            icon.width: Theme.px(20)
            icon.height: Theme.px(20)
            display: AbstractButton.IconOnly
            Accessible.name: qsTr("Record a voice memo")
            onClicked: root.startVoiceMemo()
        }
        ToolButton {
            id: sendButton
            objectName: "sendButton"
            anchors { right: parent.right; bottom: parent.bottom }
            enabled: entry.synced && entry.length > 0
            text: qsTr("Send")
            font.pointSize: Theme.pt(Theme.body)
            font.weight: Font.DemiBold
            palette.buttonText: enabled ? Theme.accentDark : Theme.textDisabled
            Accessible.name: qsTr("Send message")
            onClicked: root.sendMsg()
        }
    }

    Label {
        anchors { left: parent.left; bottom: parent.top; margins: Theme.px(8) }
        visible: convoActivator && !entry.synced && convoActivator.vgroupID !== ""
        text: qsTr("Syncing this conversation...")
        color: Theme.textSecondary
        font.pointSize: Theme.pt(Theme.small)
    }
}
