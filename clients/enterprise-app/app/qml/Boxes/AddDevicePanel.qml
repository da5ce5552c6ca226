import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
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
        anchors.centerIn: parent
        width: Math.min(parent.width - Theme.px(32), Theme.px(460))
        height: Math.min(parent.height - Theme.px(32), content.implicitHeight + Theme.px(48))
        radius: Theme.px(4)
        color: Theme.base
        Accessible.role: Accessible.Dialog
        Accessible.name: title.text

        ColumnLayout {
            id: content
            x: Theme.px(24)
            y: Theme.px(24)
            width: parent.width - Theme.px(48)
            spacing: Theme.px(14)

            Label {
                id: title
                Layout.fillWidth: true
                text: qsTr("Approve the new device")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textPrimary
                font.pointSize: Theme.pt(Theme.subtitle)
                font.weight: Font.DemiBold
            }
            Label {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textPrimary
                font.pointSize: Theme.pt(Theme.body)
                text: !root.hasCode
                      ? qsTr("Waiting for the code of the new device...")
                      : root.supportBackup
                        ? qsTr("Approve only if the new device shows this same code. It will receive your keys and a copy of your conversations and messages.")
                        : qsTr("Approve only if the new device shows this same code. It will receive your keys.")
            }
            Image {
                id: qr
                objectName: "addDeviceQr"
                Layout.alignment: Qt.AlignHCenter
                visible: root.hasCode
                source: root.hasCode ? "image://devicecode/" + root.code : ""
                sourceSize.width: Theme.px(220)
                sourceSize.height: Theme.px(220)
                width: Theme.px(220)
                height: Theme.px(220)
                Layout.preferredWidth: Theme.px(220)
                Layout.preferredHeight: Theme.px(220)
                fillMode: Image.PreserveAspectFit
                smooth: false
                cache: false
                Accessible.name: qsTr("QR code of the new device's code")
            }
            Rectangle {
                Layout.fillWidth: true
                visible: root.hasCode
                implicitHeight: codeText.implicitHeight + Theme.px(16)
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
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.px(8)
                Item { Layout.fillWidth: true }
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
    }

    Keys.onEscapePressed: root.close()
}
