import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0
import "../widgets"

// A device being added to the account: the code it shows, as text and as a
// QR code, for the person to compare before approving. Approve hands it the
// account's keys (and the history, when it takes one); Refuse sends nothing.
// The code comes from the sign-in alert (atoRegistrationHelper); the panel
// closes when that alert is withdrawn.
Item {
    id: root

    required property QtObject contract
    property bool supportBackup: false
    readonly property var helper: typeof atoRegistrationHelper !== "undefined" ? atoRegistrationHelper : null
    readonly property string spacedCode: helper ? helper.deviceAddCode : ""
    readonly property string code: spacedCode.replace(/ /g, "")
    readonly property bool hasCode: code.length > 0

    visible: false

    function open(withBackup) {
        supportBackup = withBackup === true
        visible = true
        refuseButton.forceActiveFocus()
    }
    function close() { visible = false }

    Connections {
        target: root.helper
        function onDeviceAddAlertChanged() {
            if (root.helper && !root.helper.deviceAddAlertVisible)
                root.close()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: "#3B3B3B"
        opacity: 0.5
        MouseArea { anchors.fill: parent }
    }

    Rectangle {
        id: card
        objectName: "addDeviceCard"
        // What the window leaves for the card; the QR code shrinks (down to
        // a size a camera still reads) before the card scrolls, and the
        // buttons always stay in view.
        readonly property real maxHeight: root.height - Theme.px(32)
        readonly property real buttonsArea: buttons.height + Theme.px(14)
        readonly property real qrSide: Math.min(Theme.px(220), Math.max(Theme.px(140),
                                       maxHeight - Theme.px(48) - buttonsArea - qr.y))

        anchors.centerIn: parent
        width: Math.min(root.width - Theme.px(32), Theme.px(460))
        height: Math.min(maxHeight, content.height + Theme.px(48) + buttonsArea)
        radius: Theme.px(4)
        color: Theme.base
        Accessible.role: Accessible.Dialog
        Accessible.name: title.text

        Flickable {
            id: flick
            x: Theme.px(24)
            y: Theme.px(24)
            width: parent.width - Theme.px(48)
            height: parent.height - Theme.px(48) - card.buttonsArea
            contentHeight: content.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: flick.contentHeight > flick.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }

            // A positioner, not a layout: the wrapped texts' heights follow
            // the card's width without a loop through the card's height.
            Column {
                id: content
                width: flick.width
                spacing: Theme.px(14)

                Label {
                    id: title
                    width: parent.width
                    text: qsTr("Approve the new device")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.textPrimary
                    font.pointSize: Theme.pt(Theme.subtitle)
                    font.weight: Font.DemiBold
                }
                Label {
                    width: parent.width
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.textPrimary
                    font.pointSize: Theme.pt(Theme.body)
                    text: root.hasCode ? qsTr("Approve only if the new device shows this same code.")
                                       : qsTr("Waiting for the code of the new device...")
                }
                Image {
                    id: qr
                    objectName: "addDeviceQr"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: root.hasCode
                    source: root.hasCode ? "image://devicecode/" + root.code : ""
                    sourceSize.width: Theme.px(220)
                    sourceSize.height: Theme.px(220)
                    width: card.qrSide
                    height: card.qrSide
                    fillMode: Image.PreserveAspectFit
                    smooth: false
                    cache: false
                    Accessible.name: qsTr("QR code of the new device's code")
                }
                Rectangle {
                    width: parent.width
                    visible: root.hasCode
                    height: codeText.implicitHeight + Theme.px(16)
                    radius: Theme.px(4)
                    color: Theme.sunken
                    Label {
                        id: codeText
                        objectName: "addDeviceCode"
                        x: Theme.px(10)
                        y: Theme.px(8)
                        width: parent.width - Theme.px(20)
                        text: root.spacedCode
                        textFormat: Text.PlainText
                        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                        horizontalAlignment: Text.AlignHCenter
                        font.family: "DejaVu Sans Mono"
                        font.pointSize: Theme.pt(Theme.small)
                        color: Theme.textPrimary
                    }
                }
                Label {
                    width: parent.width
                    visible: root.hasCode
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.textSecondary
                    font.pointSize: Theme.pt(Theme.small)
                    text: root.supportBackup
                          ? qsTr("It will receive your keys and a copy of your conversations and messages.")
                          : qsTr("It will receive your keys.")
                }
            }
        }

        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: Theme.px(24)
            anchors.bottom: parent.bottom
            anchors.bottomMargin: Theme.px(24)
            spacing: Theme.px(8)
            PillButton {
                id: refuseButton
                objectName: "addDeviceRefuse"
                text: qsTr("Refuse")
                primary: false
                onClicked: root.close()
            }
            PillButton {
                objectName: "addDeviceApprove"
                text: qsTr("Approve")
                enabled: root.hasCode
                onClicked: {
                    root.close()
                    root.contract.sigSSOPushDeviceInfo(root.code, root.supportBackup)
                }
            }
        }
    }

    Keys.onEscapePressed: root.close()
}
