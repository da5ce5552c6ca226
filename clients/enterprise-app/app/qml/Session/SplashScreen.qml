import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0
import "../widgets"

// The first screen of a device no one has signed in on.
Item {
    id: root

    signal signInRequested()
    signal linkRequested()
    signal configRequested()
    signal createAccountRequested()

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
            PillButton {
                objectName: "splashCreateAccountButton"
                anchors.horizontalCenter: parent.horizontalCenter
                primary: false
                text: qsTr("CREATE AN ACCOUNT")
                onClicked: root.createAccountRequested()
            }
        }
    }

    // Out of the column: the first screen keeps its size, and an
    // administrator's people find it in the corner.
    Button {
        objectName: "splashConfigButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: Theme.px(12)
        flat: true
        text: qsTr("Set up for my organisation")
        font.pointSize: Theme.pt(Theme.small)
        palette.buttonText: Theme.textSecondary
        onClicked: root.configRequested()
    }
}
