import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0
import "../widgets"

// The identity provider's sign-in page in the program's own web view. The
// view itself is loaded only while the page shows (SignOnWebView.qml), in a
// private profile whose cookies live in memory and go with it. The
// redirect address is never loaded: it goes to the native side, which
// checks it and finishes the sign-on.
Rectangle {
    id: root

    required property QtObject contract
    property url pageUrl
    property string redirect

    signal closed()

    color: Theme.signInBackground

    function open(url, redirectAddress) {
        redirect = redirectAddress
        pageUrl = url
        view.active = true
    }
    function close() {
        view.active = false
        pageUrl = ""
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.px(48)
            color: Theme.base
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: Theme.px(16)
                anchors.rightMargin: Theme.px(16)
                spacing: Theme.px(12)
                Label {
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: view.item && view.item.host.length > 0 ? qsTr("Signing in at %1").arg(view.item.host)
                                                                 : qsTr("Signing in")
                    color: Theme.textPrimary
                    font.pointSize: Theme.pt(Theme.body)
                    font.weight: Font.DemiBold
                }
                PillButton {
                    objectName: "ssoPageCancelButton"
                    primary: false
                    text: qsTr("CANCEL")
                    onClicked: {
                        root.contract.sigSSOCancel()
                        root.close()
                        root.closed()
                    }
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.divider
            }
        }
        Loader {
            id: view
            objectName: "ssoWebViewLoader"
            Layout.fillWidth: true
            Layout.fillHeight: true
            active: false
            source: "SignOnWebView.qml"
            onLoaded: {
                item.start(root.pageUrl, root.redirect)
                item.forceActiveFocus()
            }
            Connections {
                target: view.item
                function onRedirectReached(address) {
                    root.contract.sigSSORedirect(address)
                    view.active = false
                }
            }
        }
    }
}
