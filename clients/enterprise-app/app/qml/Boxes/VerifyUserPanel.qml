import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0
import "../widgets"

// A member's security code with the signed-in user, as text and as a QR
// code, for the two to compare on their devices. Verify marks the member's
// key verified; Not now trusts it without verifying (a verified member is
// set back to unverified). The texts come from unverifiedUsersHelper; the
// code is public (it is made of public keys).
Item {
    id: root

    readonly property var helper: typeof unverifiedUsersHelper !== "undefined" ? unverifiedUsersHelper : null
    readonly property string qrText: helper ? helper.fingerPrintQR : ""
    readonly property bool ready: qrText.length > 0
    // VerificationType: -1 failed, 0 unverified, 1 pending, 2 verified.
    readonly property int verification: helper ? helper.fingerPrintUserVerification : 0

    visible: false

    function open(userHash) {
        helper.getFingerPrint(userHash)
        visible = true
        notNowButton.forceActiveFocus()
    }
    function close() { visible = false }

    Rectangle {
        anchors.fill: parent
        color: "#3B3B3B"
        opacity: 0.5
        MouseArea { anchors.fill: parent }
    }

    Rectangle {
        id: card
        objectName: "verifyUserCard"
        readonly property real buttonsArea: buttons.height + Theme.px(14)
        // The QR code takes what the texts and the buttons leave, so that
        // the security code stays in view without scrolling.
        readonly property real fixedHeight: title.height + nameLabel.height + note.height + codeBox.height
                                            + 4 * content.spacing
        readonly property real qrSide: Math.min(Theme.px(220), Math.max(Theme.px(96),
                                       root.height - Theme.px(32) - Theme.px(48) - buttonsArea - fixedHeight))

        anchors.centerIn: parent
        width: Math.min(root.width - Theme.px(32), Theme.px(440))
        height: Math.min(root.height - Theme.px(32), content.height + Theme.px(48) + buttonsArea)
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

            Column {
                id: content
                width: flick.width
                spacing: Theme.px(12)

                Label {
                    id: title
                    width: parent.width
                    text: qsTr("Verify the key")
                    textFormat: Text.PlainText
                    color: Theme.textPrimary
                    font.pointSize: Theme.pt(Theme.subtitle)
                    font.weight: Font.DemiBold
                }
                Label {
                    id: nameLabel
                    objectName: "verifyUserName"
                    width: parent.width
                    text: root.helper ? root.helper.fingerPrintUserDisplayName : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.textPrimary
                    font.pointSize: Theme.pt(Theme.body)
                    font.weight: Font.DemiBold
                }
                Label {
                    id: note
                    width: parent.width
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: root.verification === -1 ? Theme.danger : Theme.textSecondary
                    font.pointSize: Theme.pt(Theme.small)
                    text: root.verification === -1 ? qsTr("Their key changed. Compare this code with the one on their device before you verify.")
                          : root.verification === 2 ? qsTr("You verified this key.")
                          : qsTr("Compare this code with the one on their device before you verify.")
                }
                BusyIndicator {
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: !root.ready
                    running: visible
                }
                Image {
                    id: qr
                    objectName: "verifyUserQr"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: root.ready
                    source: root.ready ? "image://devicecode/" + root.qrText : ""
                    sourceSize.width: Theme.px(220)
                    sourceSize.height: Theme.px(220)
                    width: card.qrSide
                    height: card.qrSide
                    fillMode: Image.PreserveAspectFit
                    smooth: false
                    cache: false
                    Accessible.name: qsTr("QR code of the security code")
                }
                Rectangle {
                    id: codeBox
                    width: parent.width
                    visible: root.ready
                    height: codeText.implicitHeight + Theme.px(16)
                    radius: Theme.px(4)
                    color: Theme.sunken
                    Label {
                        id: codeText
                        objectName: "verifyUserCode"
                        x: Theme.px(10)
                        y: Theme.px(8)
                        width: parent.width - Theme.px(20)
                        text: root.helper ? root.helper.fingerPrintHumanReadable : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignHCenter
                        font.family: "DejaVu Sans Mono"
                        font.pointSize: Theme.pt(Theme.small)
                        color: Theme.textPrimary
                    }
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
                id: notNowButton
                objectName: "verifyUserNotNow"
                text: root.verification === 2 ? qsTr("Unverify") : qsTr("Not now")
                primary: false
                onClicked: {
                    var id = root.helper.fingerPrintUserId
                    var unverify = root.verification === 2
                    root.close()
                    root.helper.notnowUnverifiedUser(id, unverify)
                }
            }
            PillButton {
                objectName: "verifyUserVerify"
                text: qsTr("Verify")
                enabled: root.ready && root.verification !== 2
                onClicked: {
                    var id = root.helper.fingerPrintUserId
                    root.close()
                    root.helper.verifyUser(id)
                }
            }
        }
    }

    Keys.onEscapePressed: root.close()
}
