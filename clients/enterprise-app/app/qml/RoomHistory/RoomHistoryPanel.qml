import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0

// The open room's or group's history over the right pane: its control
// messages (members, settings, saved items, leaving), newest first, of the
// category picked above the list.
Rectangle {
    id: root

    readonly property var history: typeof convoMessages !== "undefined" && convoMessages
                                   ? convoMessages.sortedCtlMsgModel() : null
    // The words the model filters by: the same texts on both sides.
    readonly property var categories: [qsTr("All"), qsTr("Members"), qsTr("Settings"), qsTr("Saved items")]

    signal closed()

    color: Theme.base
    focus: true
    Keys.onEscapePressed: root.closed()
    Component.onCompleted: if (history) history.filtersClear()
    Component.onDestruction: if (history) history.filtersClear()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: Theme.px(12)
            spacing: Theme.px(8)
            Label {
                Layout.fillWidth: true
                text: qsTr("History")
                color: Theme.textPrimary
                font.pointSize: Theme.pt(Theme.subtitle)
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            ComboBox {
                id: category
                objectName: "historyCategory"
                model: root.categories
                font.pointSize: Theme.pt(Theme.body)
                onActivated: if (root.history) root.history.filterQuerySet(root.categories[index])
            }
            ToolButton {
                objectName: "historyClose"
                icon.source: Theme.icon("ic_close", Theme.textSecondary)
                icon.color: "transparent"
                icon.width: Theme.px(16)
                icon.height: Theme.px(16)
                display: AbstractButton.IconOnly
                onClicked: root.closed()
                Accessible.name: qsTr("Close history")
            }
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }

        ListView {
            id: list
            objectName: "historyList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: root.history
            delegate: Item {
                required property string ctlMsgGeneralActionText
                required property var msgTimeStamp
                width: list.width
                height: Theme.px(52)
                Column {
                    anchors { left: parent.left; right: parent.right; leftMargin: Theme.px(12)
                              rightMargin: Theme.px(12); verticalCenter: parent.verticalCenter }
                    spacing: Theme.px(2)
                    Label {
                        width: parent.width
                        text: ctlMsgGeneralActionText
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.textPrimary
                        font.pointSize: Theme.pt(Theme.body)
                    }
                    Label {
                        width: parent.width
                        text: msgTimeStamp ? Qt.formatDateTime(msgTimeStamp, "d MMM yyyy, hh:mm") : ""
                        color: Theme.textSecondary
                        font.pointSize: Theme.pt(Theme.caption)
                    }
                }
                Rectangle {
                    anchors { left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: Theme.px(12) }
                    height: 1
                    color: Theme.fill
                }
            }
            ScrollBar.vertical: ScrollBar {}
        }
    }

    Label {
        objectName: "historyEmpty"
        anchors.centerIn: parent
        visible: list.count === 0
        text: qsTr("Nothing in this category yet")
        color: Theme.textSecondary
        font.pointSize: Theme.pt(Theme.body)
    }
}
