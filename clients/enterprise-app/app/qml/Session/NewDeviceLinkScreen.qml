import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0
import "../widgets"

// This computer as a new device of an existing account: the user name, then
// the code (as text and as a QR code) that another device of the account
// approves, the progress of the hand-over, and its error. The states and
// texts come from newDeviceLink.
Item {
    id: root

    signal closed()

    readonly property var link: typeof newDeviceLink !== "undefined" ? newDeviceLink : null
    // NewDeviceLink::State: 0 idle, 1 waiting, 2 receiving, 3 adding,
    // 4 signing in, 5 failed.
    readonly property int linkState: link ? link.state : 0
    readonly property bool asking: linkState === 0
    readonly property bool waiting: linkState === 1
    readonly property bool working: linkState >= 2 && linkState <= 4
    readonly property bool failed: linkState === 5
    readonly property bool canStart: userName.text.trim().length > 0

    function reset() {
        if (link && (waiting || failed))
            link.cancel()
    }
    function start() {
        if (canStart && link)
            link.start(userName.text.trim())
    }

    onVisibleChanged: if (visible && asking) userName.forceActiveFocus()

    CenteredScroll {
        id: deviceLinkScroll
        objectName: "deviceLinkScroll"
        anchors.fill: parent
        page: card

        Rectangle {
            id: card
            // The QR code shrinks (down to a size a camera still reads)
            // before the card scrolls, so that a short window (a high
            // scale factor) still shows the code beside it.
            readonly property real qrSide: Math.min(Theme.px(220), Math.max(Theme.px(140),
                root.height - 2 * deviceLinkScroll.margin - Theme.px(64) - besideQr))
            // The form's height without the code. Kept after the layout has
            // settled, not by a binding: the form's height follows the code's
            // side, which follows this, and does not change it.
            property real besideQr: 0
            function measureBesideQr() { besideQr = form.implicitHeight - qr.Layout.preferredHeight }

            anchors.centerIn: parent
            width: Math.min(parent.width - Theme.px(32), Theme.px(480))
            height: form.implicitHeight + Theme.px(64)
            radius: Theme.px(4)
            color: Theme.base
            border.color: Theme.divider

            ColumnLayout {
                id: form
                anchors.fill: parent
                anchors.margins: Theme.px(32)
                spacing: Theme.px(12)
                onImplicitHeightChanged: Qt.callLater(card.measureBesideQr)
                Component.onCompleted: card.measureBesideQr()

                Label {
                    Layout.fillWidth: true
                    text: qsTr("Link this computer to your account")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.textPrimary
                    font.pointSize: Theme.pt(Theme.title)
                    font.weight: Font.DemiBold
                }
                Label {
                    Layout.fillWidth: true
                    visible: root.asking
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.textSecondary
                    font.pointSize: Theme.pt(Theme.body)
                    text: qsTr("Another device signed in to your account approves this computer and sends it your conversations and messages.")
                }
                Label {
                    visible: root.asking
                    text: qsTr("User name")
                    color: Theme.textPrimary
                    font.pointSize: Theme.pt(Theme.small)
                }
                TextField {
                    id: userName
                    objectName: "deviceLinkUserField"
                    Layout.fillWidth: true
                    visible: root.asking
                    selectByMouse: true
                    placeholderText: qsTr("name@example.com")
                    font.pointSize: Theme.pt(Theme.body)
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhEmailCharactersOnly
                    Accessible.name: qsTr("User name")
                    onAccepted: root.start()
                }
                Label {
                    Layout.fillWidth: true
                    visible: !root.asking && root.link !== null && root.link.user.length > 0
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    color: Theme.textSecondary
                    font.pointSize: Theme.pt(Theme.small)
                    text: root.link ? root.link.user : ""
                }
                Label {
                    objectName: "deviceLinkStatus"
                    Layout.fillWidth: true
                    visible: root.waiting || root.working
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.textPrimary
                    font.pointSize: Theme.pt(Theme.body)
                    text: root.link ? root.link.statusText : ""
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Image {
                    id: qr
                    objectName: "deviceLinkQr"
                    Layout.alignment: Qt.AlignHCenter
                    visible: root.waiting
                    source: root.waiting && root.link ? "image://devicecode/" + root.link.code : ""
                    sourceSize.width: Theme.px(220)
                    sourceSize.height: Theme.px(220)
                    Layout.preferredWidth: card.qrSide
                    Layout.preferredHeight: card.qrSide
                    fillMode: Image.PreserveAspectFit
                    smooth: false
                    cache: false
                    Accessible.name: qsTr("QR code of this computer's code")
                }
                Rectangle {
                    Layout.fillWidth: true
                    visible: root.waiting
                    Layout.preferredHeight: codeText.implicitHeight + Theme.px(16)
                    radius: Theme.px(4)
                    color: Theme.sunken
                    Label {
                        id: codeText
                        objectName: "deviceLinkCode"
                        x: Theme.px(10)
                        y: Theme.px(8)
                        width: parent.width - Theme.px(20)
                        text: root.link ? root.link.spacedCode : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                        horizontalAlignment: Text.AlignHCenter
                        font.family: "DejaVu Sans Mono"
                        font.pointSize: Theme.pt(Theme.small)
                        color: Theme.textPrimary
                    }
                }
                BusyIndicator {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: Theme.px(48)
                    Layout.preferredHeight: Theme.px(48)
                    visible: root.working
                    running: root.working && root.visible
                }
                Label {
                    objectName: "deviceLinkError"
                    Layout.fillWidth: true
                    visible: root.failed
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.danger
                    font.pointSize: Theme.pt(Theme.body)
                    text: root.link ? root.link.errorText : ""
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: Theme.px(8)
                    spacing: Theme.px(12)
                    visible: !root.working
                    Item { Layout.fillWidth: true }
                    PillButton {
                        objectName: "deviceLinkBack"
                        text: qsTr("Back")
                        primary: false
                        onClicked: {
                            root.reset()
                            root.closed()
                        }
                    }
                    PillButton {
                        objectName: "deviceLinkStart"
                        visible: root.asking || root.failed
                        text: root.failed ? qsTr("Try again") : qsTr("Show code")
                        enabled: root.failed || root.canStart
                        onClicked: root.failed ? root.link.start(root.link.user) : root.start()
                    }
                }
            }
        }
    }
}
