import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0
import zemvoapp.models 1.0

// The people the user blocked. A click marks one for unblocking (and a
// second click takes the mark back); the marks take effect when the page
// is left.
ColumnLayout {
    id: root

    spacing: Theme.px(12)

    SortedDirectoryModel {
        id: blocked
        sourceModel: directoryModel
        dynamicSortFilter: true
        dirType: SortedDirectoryModel.BLOCKED
    }
    BlockedUsersViewModel {
        id: marks
        sourceModel: blocked
        Component.onCompleted: reset()
        Component.onDestruction: unblockPendingUsers()
    }

    Label {
        Layout.fillWidth: true
        text: qsTr("Blocked people cannot send you messages. Click a person to unblock them when you leave this page.")
        wrapMode: Text.Wrap
        color: Theme.textPrimary
        font.pointSize: Theme.pt(Theme.body)
    }
    Label {
        objectName: "noBlockedUsers"
        Layout.fillWidth: true
        visible: list.count === 0
        text: qsTr("You have no blocked users")
        color: Theme.textSecondary
        font.pointSize: Theme.pt(Theme.body)
    }
    Repeater {
        id: list
        model: marks
        delegate: ItemDelegate {
            required property string displayName
            required property string hashKey
            required property bool isBlocked
            objectName: "blocked_" + hashKey
            Layout.fillWidth: true
            text: displayName
            font.pointSize: Theme.pt(Theme.body)
            Accessible.name: isBlocked ? qsTr("%1, blocked").arg(displayName) : qsTr("%1, to be unblocked").arg(displayName)
            contentItem: RowLayout {
                spacing: Theme.px(12)
                Label {
                    Layout.fillWidth: true
                    text: parent.parent.text
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.textPrimary
                    font: parent.parent.font
                }
                Label {
                    text: parent.parent.isBlocked ? qsTr("Blocked") : qsTr("Unblocked")
                    color: parent.parent.isBlocked ? Theme.danger : Theme.textSecondary
                    font.pointSize: Theme.pt(Theme.small)
                }
            }
            onClicked: marks.toggleBlockedUser(hashKey)
        }
    }
}
