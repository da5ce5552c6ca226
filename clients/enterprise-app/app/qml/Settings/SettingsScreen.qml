import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0
import "../widgets"

// The user's preferences, bound to `zemvoSettings`: the pages are listed on
// the left, the chosen one shows on the right. Only preferences that change
// what the client does today are offered, with the support tools (the
// log files, the open-source notices).
Rectangle {
    id: root

    required property QtObject contract
    property int page: 0
    // The log files' last operation: "" (none yet), "saving", "saved",
    // "clearing" or "cleared"; the dashboard says when one is done.
    property string logsState: ""

    signal back()

    color: Theme.base
    Keys.onEscapePressed: back()

    Rectangle {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: Theme.px(56)
        color: Theme.base
        RowLayout {
            anchors { fill: parent; leftMargin: Theme.px(8); rightMargin: Theme.px(16) }
            spacing: Theme.px(8)
            ToolButton {
                objectName: "settingsBack"
                icon.source: Theme.icon("ic_back", Theme.textPrimary)
                icon.color: "transparent"
                icon.width: Theme.px(20)
                icon.height: Theme.px(20)
                display: AbstractButton.IconOnly
                Accessible.name: qsTr("Back")
                onClicked: root.back()
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("Settings")
                elide: Text.ElideRight
                color: Theme.textPrimary
                font.pointSize: Theme.pt(Theme.title)
                font.weight: Font.DemiBold
            }
        }
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: 1
            color: Theme.divider
        }
    }

    ListView {
        id: pages
        objectName: "settingsPages"
        anchors { left: parent.left; top: header.bottom; bottom: parent.bottom; topMargin: Theme.px(8) }
        width: Math.min(Theme.px(200), root.width / 3)
        model: [qsTr("Messages"), qsTr("Support"), qsTr("Logging"), qsTr("Blocked users")]
               .concat(zemvoSettings && zemvoSettings.callingEnabled ? [qsTr("Calling")] : [])
        currentIndex: root.page
        activeFocusOnTab: true
        keyNavigationEnabled: true
        delegate: ItemDelegate {
            required property int index
            required property string modelData
            width: ListView.view.width
            text: modelData
            highlighted: root.page === index
            font.pointSize: Theme.pt(Theme.body)
            Accessible.name: modelData
            onClicked: root.page = index
        }
        onCurrentIndexChanged: root.page = currentIndex
    }
    Rectangle {
        id: divider
        anchors { left: pages.right; top: header.bottom; bottom: parent.bottom }
        width: 1
        color: Theme.divider
    }

    Flickable {
        id: content
        anchors { left: divider.right; right: parent.right; top: header.bottom; bottom: parent.bottom }
        // A narrow pane (a small window, a high scale) keeps its width for
        // the texts, so that no word breaks.
        readonly property int margin: width < Theme.px(400) ? Theme.px(12) : Theme.px(24)
        contentHeight: stack.implicitHeight + 2 * margin
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        // One page at a time, each as wide as the pane; the pane scrolls
        // over the shown page's height (a StackLayout would size every page
        // to the tallest and re-lay the wrapped texts in a loop).
        Item {
            id: stack
            objectName: "settingsStack"
            x: content.margin
            y: content.margin
            width: content.width - 2 * content.margin
            implicitHeight: children[root.page] ? children[root.page].implicitHeight : 0

            ColumnLayout {
                objectName: "messagesPage"
                width: stack.width
                visible: root.page === 0
                spacing: Theme.px(20)
                SettingSwitch {
                    objectName: "saveDrafts"
                    Layout.fillWidth: true
                    text: qsTr("Keep drafts")
                    detail: qsTr("What you type stays in a conversation when you open another one.")
                    checked: zemvoSettings ? zemvoSettings.saveDraftMessage : true
                    onToggled: function (on) { zemvoSettings.saveDraftMessage = on }
                }
                SettingSwitch {
                    objectName: "autoUnlock"
                    Layout.fillWidth: true
                    text: qsTr("Open new messages automatically")
                    detail: qsTr("New messages are marked read as you see them.")
                    checked: zemvoSettings ? zemvoSettings.isAutoUnlockMessages : true
                    onToggled: function (on) { zemvoSettings.isAutoUnlockMessages = on }
                }
                SettingSwitch {
                    objectName: "dmSection"
                    Layout.fillWidth: true
                    text: qsTr("Direct messages in their own section")
                    checked: zemvoSettings ? zemvoSettings.dmConvoList : true
                    onToggled: function (on) { zemvoSettings.dmConvoList = on }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: Theme.px(4)
                    Label {
                        text: qsTr("Sort conversations")
                        color: Theme.textPrimary
                        font.pointSize: Theme.pt(Theme.body)
                    }
                    MaterialRadioButton {
                        objectName: "sortByTime"
                        text: qsTr("Newest first")
                        checked: !zemvoSettings || zemvoSettings.convoSorting !== "alpha"
                        onToggled: if (checked) zemvoSettings.convoSorting = "time"
                    }
                    MaterialRadioButton {
                        objectName: "sortByName"
                        text: qsTr("By name")
                        checked: zemvoSettings && zemvoSettings.convoSorting === "alpha"
                        onToggled: if (checked) zemvoSettings.convoSorting = "alpha"
                    }
                }
            }

            ColumnLayout {
                objectName: "supportPage"
                width: stack.width
                visible: root.page === 1
                spacing: Theme.px(12)
                Label {
                    text: branding ? branding.copy_productName : ""
                    color: Theme.textPrimary
                    font.pointSize: Theme.pt(Theme.subtitle)
                    font.weight: Font.DemiBold
                }
                Label {
                    objectName: "versionText"
                    Layout.fillWidth: true
                    text: zemvoDashboardData ? zemvoDashboardData.version : ""
                    wrapMode: Text.Wrap
                    color: Theme.textSecondary
                    font.pointSize: Theme.pt(Theme.small)
                }
                PillButton {
                    objectName: "openSourceButton"
                    Layout.topMargin: Theme.px(8)
                    primary: false
                    text: qsTr("Open Source")
                    onClicked: root.contract.openSourceClicked()
                }
            }

            ColumnLayout {
                objectName: "loggingPage"
                width: stack.width
                visible: root.page === 2
                spacing: Theme.px(12)
                Label {
                    Layout.fillWidth: true
                    text: qsTr("The log files help the support team find out what went wrong. Saving puts them in one archive in your Downloads folder.")
                    wrapMode: Text.Wrap
                    color: Theme.textPrimary
                    font.pointSize: Theme.pt(Theme.body)
                }
                RowLayout {
                    spacing: Theme.px(12)
                    PillButton {
                        objectName: "saveLogsButton"
                        text: qsTr("SAVE LOGS")
                        enabled: root.logsState !== "clearing"
                        onClicked: {
                            root.logsState = "saving"
                            root.contract.sigArchiveLogs("")
                        }
                    }
                    PillButton {
                        objectName: "clearLogsButton"
                        primary: false
                        text: qsTr("CLEAR LOGS")
                        enabled: root.logsState !== "clearing"
                        onClicked: {
                            root.logsState = "clearing"
                            root.contract.sigClearLogs()
                        }
                    }
                    BusyIndicator {
                        objectName: "logsBusy"
                        Layout.preferredWidth: Theme.px(28)
                        Layout.preferredHeight: Theme.px(28)
                        running: root.logsState === "clearing"
                        visible: running
                    }
                }
                Label {
                    objectName: "logsStatus"
                    Layout.fillWidth: true
                    // The dashboard's text says where the archive went, or why not.
                    text: (root.logsState === "saved" || root.logsState === "cleared")
                          && typeof zemvoDashboardData !== "undefined" ? zemvoDashboardData.logsOperationText : ""
                    textFormat: Text.PlainText
                    visible: text.length > 0
                    wrapMode: Text.Wrap
                    color: Theme.textSecondary
                    font.pointSize: Theme.pt(Theme.small)
                }
            }

            // Loaded while shown: leaving the page applies its unblocks.
            Loader {
                objectName: "blockedUsersPage"
                width: stack.width
                visible: root.page === 3
                source: root.page === 3 ? "BlockedUsersPage.qml" : ""
                onLoaded: item.width = Qt.binding(function () { return stack.width })
            }

            // Last, and only where calls are offered.
            Loader {
                objectName: "callingPage"
                width: stack.width
                visible: root.page === 4
                source: root.page === 4 ? "../Calling/CallSettingsDetail.qml" : ""
                onLoaded: item.width = Qt.binding(function () { return stack.width })
            }
        }
    }

    Connections {
        target: typeof zemvoDashboardData !== "undefined" ? zemvoDashboardData : null
        ignoreUnknownSignals: true
        function onLogsOperationComplete() {
            if (root.logsState === "saving")
                root.logsState = "saved"
            else if (root.logsState === "clearing")
                root.logsState = "cleared"
        }
    }
}
