import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0
import "../widgets"

// A new computer of an account that asks for a code: one of the account's
// other devices shows it. The native side registers again with the code
// (submitTakeoverCode); a refused code comes back through
// atoRegistrationHelper.invalidAtoCode, a taken one signs in.
Item {
    id: root

    required property QtObject contract
    property string userId: ""
    property string notice: ""
    property bool waiting: false
    readonly property bool canContinue: code.text.replace(/\s/g, "").length > 0 && !waiting

    signal backRequested()

    function open(user, text) {
        userId = user
        notice = text
        code.text = ""
        error.text = ""
        waiting = false
        code.forceActiveFocus()
    }
    function proceed() {
        if (!canContinue)
            return
        error.text = ""
        waiting = true
        contract.submitTakeoverCode(code.text)
    }

    Connections {
        target: atoRegistrationHelper
        ignoreUnknownSignals: true
        function onInvalidAtoCode() {
            root.waiting = false
            code.text = ""
            error.text = qsTr("That code is not the one your other device shows. Try again.")
            code.forceActiveFocus()
        }
    }

    onVisibleChanged: if (visible) code.forceActiveFocus()

    CenteredScroll {
        anchors.fill: parent
        page: card

        Rectangle {
            id: card
            anchors.centerIn: parent
            width: Math.min(parent.width - Theme.px(32), Theme.px(440))
            height: form.implicitHeight + Theme.px(64)
            radius: Theme.px(4)
            color: Theme.base
            border.color: Theme.divider

            ColumnLayout {
                id: form
                anchors.fill: parent
                anchors.margins: Theme.px(32)
                spacing: Theme.px(12)

                // Left out where the window is short, so the code and its
                // buttons fit.
                ProductMark {
                    Layout.alignment: Qt.AlignHCenter
                    size: Theme.px(72)
                    visible: root.height >= Theme.px(560)
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: qsTr("Confirm it is you")
                    color: Theme.textPrimary
                    font.pointSize: Theme.pt(Theme.title)
                    font.weight: Font.DemiBold
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    text: root.userId
                    color: Theme.textPrimary
                    font.pointSize: Theme.pt(Theme.body)
                }
                Label {
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    text: root.notice
                    color: Theme.textSecondary
                    font.pointSize: Theme.pt(Theme.small)
                }
                Label {
                    text: qsTr("Verification code")
                    color: Theme.textPrimary
                    font.pointSize: Theme.pt(Theme.small)
                }
                TextField {
                    id: code
                    objectName: "takeoverCodeField"
                    Layout.fillWidth: true
                    enabled: !root.waiting
                    inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
                    font.pointSize: Theme.pt(Theme.body)
                    Accessible.name: qsTr("Verification code")
                    onAccepted: root.proceed()
                }
                Label {
                    id: error
                    objectName: "takeoverCodeError"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    visible: text.length > 0
                    wrapMode: Text.Wrap
                    color: Theme.danger
                    font.pointSize: Theme.pt(Theme.small)
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: Theme.px(8)
                    spacing: Theme.px(12)
                    PillButton {
                        objectName: "takeoverBackButton"
                        primary: false
                        text: qsTr("BACK")
                        onClicked: root.backRequested()
                    }
                    BusyIndicator {
                        Layout.preferredWidth: Theme.px(34)
                        Layout.preferredHeight: Theme.px(34)
                        running: root.waiting
                        visible: root.waiting
                    }
                    Item { Layout.fillWidth: true }
                    PillButton {
                        objectName: "takeoverContinueButton"
                        text: qsTr("CONTINUE")
                        enabled: root.canContinue
                        onClicked: root.proceed()
                    }
                }
            }
        }
    }
}
