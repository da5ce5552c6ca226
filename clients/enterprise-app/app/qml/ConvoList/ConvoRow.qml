import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0

// One conversation of the rail: who, the newest message, when, unread.
ItemDelegate {
    id: root

    property string vgroupID
    property string name
    property var preview
    // Who sent the previewed message (a user ID).
    property string previewUser
    // The call line of a conversation whose newest message is a call.
    property string callLine
    property var time
    property int unread: 0
    property bool selected: false

    signal activated()

    // A narrow rail keeps its room for the name (a user ID fits): no
    // picture, the name at the edge.
    readonly property bool narrow: width < Theme.px(300)
    readonly property string previewText: preview && emj ? emj.createDisplayString(preview, true) : ""
    // A sender without a first name is named by the whole user ID, which
    // would leave the message no room: that name is elided on its own.
    readonly property bool senderApart: previewUser !== "" && previewText.indexOf(previewUser + ": ") === 0

    height: Theme.px(56)
    // The two lines need more of the row than the style's padding leaves.
    topPadding: Theme.px(4)
    bottomPadding: Theme.px(4)
    leftPadding: narrow ? Theme.px(8) : Theme.px(12)
    highlighted: selected
    // The list moves between rows with the arrows; a row is no Tab stop.
    focusPolicy: Qt.NoFocus
    Accessible.name: unread > 0 ? qsTr("%1, %2 unread").arg(name).arg(unread) : name
    onClicked: activated()

    background: Rectangle {
        color: root.selected ? Theme.tintStrong : (root.hovered ? Theme.fill : "transparent")
        Rectangle {
            visible: root.selected
            width: Theme.px(4)
            height: parent.height
            color: Theme.accent
        }
    }

    contentItem: RowLayout {
        spacing: root.narrow ? Theme.px(8) : Theme.px(12)
        Avatar {
            name: root.name
            visible: !root.narrow
            Layout.alignment: Qt.AlignVCenter
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: Theme.px(2)
            // The name shares the first line with the unread count, the
            // preview the second with the time.
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.px(8)
                Label {
                    id: nameLine
                    objectName: "convoRowName"
                    Layout.fillWidth: true
                    text: root.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.textPrimary
                    font.pointSize: Theme.pt(Theme.body)
                    font.weight: root.unread > 0 ? Font.Bold : Font.DemiBold
                }
                Rectangle {
                    visible: root.unread > 0
                    implicitWidth: Math.max(height, count.implicitWidth + Theme.px(10))
                    // As tall as the name's line, so the two lines stay centred.
                    implicitHeight: nameLine.implicitHeight
                    radius: height / 2
                    color: Theme.accent
                    Label {
                        id: count
                        anchors.centerIn: parent
                        text: root.unread
                        color: Theme.ink
                        font.pointSize: Theme.pt(Theme.caption)
                        font.weight: Font.DemiBold
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.px(8)
                // The sender kept apart from its text: no gap before the colon.
                RowLayout {
                    Layout.fillWidth: true
                    visible: previewLine.text !== "" || root.callLine === ""
                    spacing: 0
                    // Elided to its own text's width, so that the colon
                    // follows it closely.
                    TextMetrics {
                        id: senderMetrics
                        font: previewLine.font
                        text: root.previewUser
                        elide: Text.ElideRight
                        elideWidth: Math.round(root.availableWidth * 0.22)
                    }
                    Label {
                        objectName: "convoRowSender"
                        visible: root.senderApart
                        text: senderMetrics.elidedText
                        textFormat: Text.PlainText
                        color: Theme.textSecondary
                        font.pointSize: Theme.pt(Theme.small)
                    }
                    Label {
                        id: previewLine
                        objectName: "convoRowPreview"
                        Layout.fillWidth: true
                        text: root.senderApart ? root.previewText.substring(root.previewUser.length)
                                               : root.previewText
                        textFormat: Text.StyledText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Theme.textSecondary
                        font.pointSize: Theme.pt(Theme.small)
                    }
                }
                Label {
                    objectName: "convoRowCallLine"
                    Layout.fillWidth: true
                    visible: previewLine.text === "" && root.callLine !== ""
                    text: root.callLine
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.textSecondary
                    font.pointSize: Theme.pt(Theme.small)
                }
                Label {
                    text: root.time ? Qt.formatTime(root.time, "hh:mm") : ""
                    color: Theme.textSecondary
                    font.pointSize: Theme.pt(Theme.caption)
                }
            }
        }
    }
}
