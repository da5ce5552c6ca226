import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0
import "../widgets"

// The organisation moved its people to single sign-on: the account signs
// on once through the organisation's identity provider and keeps its
// conversations. The native side answers sigSSOMigrate with the
// provider's page; it keeps the account and its password itself.
Item {
    id: root

    required property QtObject contract
    property bool waiting: false

    signal backRequested()

    function open() {
        waiting = false
        continueButton.forceActiveFocus()
    }
    function proceed() {
        if (waiting)
            return
        waiting = true
        contract.sigSSOMigrate("")
    }

    onVisibleChanged: if (visible) continueButton.forceActiveFocus()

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

                ProductMark {
                    Layout.alignment: Qt.AlignHCenter
                    size: Theme.px(72)
                    visible: root.height >= Theme.px(560)
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: qsTr("Sign in with your organisation")
                    color: Theme.textPrimary
                    font.pointSize: Theme.pt(Theme.title)
                    font.weight: Font.DemiBold
                }
                Label {
                    objectName: "ssoMigrationNotice"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: qsTr("Your organisation now signs you in through its identity provider. Continue to "
                               + "sign in there once; your conversations stay on this computer.")
                    color: Theme.textSecondary
                    font.pointSize: Theme.pt(Theme.small)
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: Theme.px(8)
                    spacing: Theme.px(12)
                    PillButton {
                        objectName: "ssoMigrationBackButton"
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
                        id: continueButton
                        objectName: "ssoMigrationContinueButton"
                        text: qsTr("CONTINUE")
                        enabled: !root.waiting
                        onClicked: root.proceed()
                        Keys.onReturnPressed: root.proceed()
                        Keys.onEnterPressed: root.proceed()
                    }
                }
            }
        }
    }
}
