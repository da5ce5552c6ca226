import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0
import zemvoapp.interfaces 1.0

// One result: a conversation (its title, "Room" for a room), a recent
// search, or a message or file with its conversation, sender and time over
// its text with the search words in bold.
ItemDelegate {
    id: root

    // The model's roles, as the list hands them to each row.
    required property int index
    required property string searchtitle
    required property string searchsender
    required property string searchdate
    required property string searchtime
    required property bool isstarred
    required property int resultsSection
    required property bool isRoom
    required property int fileType
    required property string hrMime

    readonly property bool messageRow: resultsSection === SearchModel.Messages
                                       || resultsSection === SearchModel.Files
                                       || resultsSection === SearchModel.Starred

    signal activated()

    height: messageRow ? Theme.px(64) : Theme.px(40)
    onClicked: activated()

    background: Rectangle {
        color: root.hovered ? Theme.tint : Theme.base
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: Theme.px(12) }
            height: 1
            color: Theme.fill
        }
    }

    contentItem: ColumnLayout {
        spacing: Theme.px(2)
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.px(6)
            Label {
                Layout.fillWidth: true
                text: root.messageRow
                      ? [root.searchtitle, root.searchsender, root.searchdate, root.searchtime].join(" - ")
                      : root.searchtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: root.messageRow ? Theme.textSecondary : Theme.textPrimary
                font.pointSize: Theme.pt(root.messageRow ? Theme.caption : Theme.body)
            }
            Label {
                visible: root.isRoom && root.resultsSection === SearchModel.RoomsConversations
                text: qsTr("Room")
                color: Theme.textSecondary
                font.pointSize: Theme.pt(Theme.caption)
            }
            Image {
                visible: root.isstarred
                source: Theme.icon("ic_star_mini_on", Theme.accentDark)
                sourceSize.width: Theme.px(12)
                sourceSize.height: Theme.px(12)
                Accessible.name: qsTr("Starred")
            }
        }
        RowLayout {
            Layout.fillWidth: true
            visible: root.messageRow
            spacing: Theme.px(6)
            Label {
                visible: root.fileType > 0
                text: root.fileType === 3 ? "\u25B6" : (root.fileType === 2 ? "\u25A3" : "\u25A4")
                color: Theme.textSecondary
                font.pointSize: Theme.pt(Theme.body)
            }
            Label {
                objectName: "searchBody"
                Layout.fillWidth: true
                // Escaped by the model, which marks the matches in bold.
                text: root.messageRow ? searchModel.bodyHtml(root.index) : ""
                textFormat: Text.StyledText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.textPrimary
                font.italic: root.fileType > 0
                font.pointSize: Theme.pt(Theme.body)
            }
        }
    }
}
