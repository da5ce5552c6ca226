import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0
import "../widgets"

// The first screen of a device no one has signed in on.
Item {
    id: root

    signal signInRequested()
    signal linkRequested()

    CenteredScroll {
        anchors.fill: parent
        page: splashColumn

        Column {
            id: splashColumn
            anchors.centerIn: parent
            spacing: Theme.px(24)
            width: Math.min(parent.width - Theme.px(48), Theme.px(420))

            ProductMark {
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Label {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: branding ? branding.copy_welcomeToString : qsTr("Welcome to Zemvo")
                color: Theme.textPrimary
                font.pointSize: Theme.pt(Theme.display)
            }
            Label {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: branding ? branding.copy_privateByDesign : ""
                color: Theme.textSecondary
                font.pointSize: Theme.pt(Theme.body)
            }
            PillButton {
                id: signIn
                objectName: "splashSignInButton"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("SIGN IN")
                focus: true
                onClicked: root.signInRequested()
                Keys.onReturnPressed: root.signInRequested()
                Keys.onEnterPressed: root.signInRequested()
            }
            PillButton {
                objectName: "splashLinkButton"
                anchors.horizontalCenter: parent.horizontalCenter
                primary: false
                text: qsTr("LINK TO MY OTHER DEVICE")
                onClicked: root.linkRequested()
            }
        }
    }
}
