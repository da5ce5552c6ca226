import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0

// A bot's table of choices under its message: the title, the header row and
// one page of eight rows, with the pages' arrows when there are more. A
// row's select column sends its response into the conversation. Every
// text came from the bot: plain text only.
Item {
    id: root

    // The message item's TableWidgetModel (a page of its BotListModel).
    property var table: null
    property QtObject contract
    readonly property int cardWidth: Math.min(width * 0.75, Theme.px(420))
    readonly property int rowHeight: Theme.px(30)
    // Which columns any row fills (the models' "dataColumns" role, 259):
    // 2 the second, 4 a response to choose.
    readonly property int columns: table && table.rowCount() > 0 ? table.data(table.index(0, 0), 259) : 0
    readonly property bool hasSecond: (columns & 2) !== 0
    readonly property bool hasSelect: (columns & 4) !== 0
    readonly property int selectWidth: hasSelect ? Theme.px(84) : 0

    implicitHeight: table ? card.height : 0

    Rectangle {
        id: card
        objectName: "botTable"
        width: root.cardWidth
        height: column.implicitHeight + Theme.px(16)
        radius: Theme.px(4)
        color: Theme.base
        border.color: Theme.divider
        border.width: 1

        Column {
            id: column
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: Theme.px(8) }
            spacing: Theme.px(4)

            Label {
                width: parent.width
                text: root.table ? root.table.tableName : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.bold: true
                color: Theme.textPrimary
                font.pointSize: Theme.pt(Theme.body)
            }

            TableView {
                id: cells
                width: parent.width
                height: rows * root.rowHeight
                interactive: false
                clip: true
                model: root.table
                columnWidthProvider: function (c) {
                    var rest = width - root.selectWidth
                    if (c === 0)
                        return root.hasSecond ? Math.floor(rest * 0.55) : rest
                    if (c === 1)
                        return root.hasSecond ? rest - Math.floor(rest * 0.55) : 0
                    return root.selectWidth
                }
                rowHeightProvider: function () { return root.rowHeight }
                onWidthChanged: forceLayout()

                delegate: Rectangle {
                    required property bool header
                    required property var tableData
                    required property var response
                    required property int column
                    readonly property bool choosable: !header && column === 2 && !!response && String(response) !== ""
                    implicitHeight: root.rowHeight
                    color: header ? Theme.sunken : "transparent"
                    Rectangle {
                        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                        height: 1
                        color: Theme.fill
                    }
                    Label {
                        anchors { fill: parent; leftMargin: Theme.px(6); rightMargin: Theme.px(6) }
                        verticalAlignment: Text.AlignVCenter
                        horizontalAlignment: column === 2 ? Text.AlignHCenter : Text.AlignLeft
                        text: tableData ? String(tableData) : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.bold: header || parent.choosable
                        color: parent.choosable ? Theme.accentDark : Theme.textPrimary
                        font.pointSize: Theme.pt(Theme.small)
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: parent.choosable
                        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                        onClicked: if (root.contract && convoActivator)
                                       root.contract.buttonResponse(String(response), convoActivator.vgroupID)
                    }
                }
            }

            Row {
                visible: root.table ? root.table.noPages > 1 : false
                anchors.right: parent.right
                spacing: Theme.px(8)
                ToolButton {
                    objectName: "botTablePrevious"
                    enabled: root.table ? root.table.pageNo > 1 : false
                    icon.source: Theme.icon("ic_back", enabled ? Theme.textPrimary : Theme.textDisabled)
                    Accessible.name: qsTr("Previous page")
                    onClicked: root.table.prevPage()
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.table ? String(root.table.pageNo) + " / " + String(root.table.noPages) : ""
                    textFormat: Text.PlainText
                    color: Theme.textSecondary
                    font.pointSize: Theme.pt(Theme.small)
                }
                ToolButton {
                    objectName: "botTableNext"
                    // The back arrow, turned to point forward.
                    rotation: 180
                    enabled: root.table ? root.table.pageNo < root.table.noPages : false
                    icon.source: Theme.icon("ic_back", enabled ? Theme.textPrimary : Theme.textDisabled)
                    Accessible.name: qsTr("Next page")
                    onClicked: root.table.nextPage()
                }
            }
        }
    }
}
