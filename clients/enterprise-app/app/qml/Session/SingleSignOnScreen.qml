import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0
import "../widgets"

// Single sign-on: the company ID the organisation gave its people. The
// native side answers sigSSOProvision with the provider's page
// (showWebViewScreen) or an error.
Item {
    id: root

    required property QtObject contract
    property bool waiting: false
    readonly property bool canContinue: company.text.trim().length > 0 && !waiting

    signal backRequested()

    function reset() {
        company.text = ""
        waiting = false
        error.text = ""
    }
    function showError(text) {
        waiting = false
        error.text = text
    }
    function proceed() {
        if (!canContinue)
            return
        error.text = ""
        waiting = true
        contract.sigSSOProvision(company.text.trim())
    }

    onVisibleChanged: if (visible) company.forceActiveFocus()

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
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: qsTr("Enter the company ID your administrator gave you. You then sign in on your organisation's own page.")
                    color: Theme.textSecondary
                    font.pointSize: Theme.pt(Theme.small)
                }
                Label {
                    text: qsTr("Company ID")
                    color: Theme.textPrimary
                    font.pointSize: Theme.pt(Theme.small)
                }
                TextField {
                    id: company
                    objectName: "companyField"
                    Layout.fillWidth: true
                    enabled: !root.waiting
                    selectByMouse: true
                    font.pointSize: Theme.pt(Theme.body)
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                    Accessible.name: qsTr("Company ID")
                    onAccepted: root.proceed()
                }
                Label {
                    id: error
                    objectName: "ssoError"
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
                        objectName: "ssoBackButton"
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
                        objectName: "ssoContinueButton"
                        text: qsTr("CONTINUE")
                        enabled: root.canContinue
                        onClicked: root.proceed()
                    }
                }
            }
        }
    }
}
