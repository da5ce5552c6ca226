import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0
import zemvoapp.interfaces 1.0
import "../widgets"

// The saved items of the open room or group, over the right pane: the
// files and links its members saved, newest first, one tab each. Moderators
// rename and remove items, one at a time from a row's menu or several at
// once in the remove mode.
Rectangle {
    id: root

    readonly property bool hasModel: typeof pinnedFileModel !== "undefined" && pinnedFileModel !== null
    readonly property bool moderator: typeof convoActivator !== "undefined" && convoActivator.isModerator
    readonly property bool trash: hasModel && pinnedFileModel.trashMode
    readonly property int status: hasModel ? pinnedFileModel.loadingStatus : PinnedFileHelper.Unknown
    readonly property int shownType: tabs.currentIndex === 1 ? PinnedFileHelper.Link : PinnedFileHelper.File
    readonly property int tabCount: !hasModel ? 0 : shownType === PinnedFileHelper.Link ? pinnedFileModel.linkCount
                                                                                       : pinnedFileModel.fileCount

    signal closed()

    color: Theme.base
    focus: true

    Component.onCompleted: {
        if (!hasModel)
            return
        pinnedFileModel.listVisible = true
        pinnedFileModel.refreshFiles(true)
        sortedPinnedFileModel.filterQuerySet(PinnedFileHelper.File)
    }
    Component.onDestruction: if (hasModel) pinnedFileModel.listVisible = false
    Keys.onEscapePressed: root.closed()

    Connections {
        target: root.hasModel ? pinnedFileModel : null
        // The conversation went away while the list was open.
        function onListVisibleChanged() { if (!pinnedFileModel.listVisible) root.closed() }
        // Links only: their tab comes first.
        function onLoadingStatusChanged() {
            if (pinnedFileModel.loadingStatus === PinnedFileHelper.Complete && pinnedFileModel.fileCount === 0
                    && pinnedFileModel.linkCount > 0)
                tabs.currentIndex = 1
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: Theme.px(12)
            spacing: Theme.px(8)
            Label {
                objectName: "savedItemsTitle"
                Layout.fillWidth: true
                text: root.trash ? qsTr("Remove Saved Items") : qsTr("Saved Items")
                color: Theme.textPrimary
                font.pointSize: Theme.pt(Theme.subtitle)
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            ToolButton {
                objectName: "savedItemsTrash"
                visible: root.moderator && !root.trash && root.status === PinnedFileHelper.Complete && root.tabCount > 0
                text: qsTr("Select")
                font.pointSize: Theme.pt(Theme.body)
                onClicked: pinnedFileModel.trashMode = true
                Accessible.name: qsTr("Select items to remove")
            }
            ToolButton {
                objectName: "savedItemsClose"
                icon.source: Theme.icon("ic_close", Theme.textSecondary)
                icon.color: "transparent"
                icon.width: Theme.px(16)
                icon.height: Theme.px(16)
                display: AbstractButton.IconOnly
                onClicked: root.closed()
                Accessible.name: qsTr("Close saved items")
            }
        }

        TabBar {
            id: tabs
            Layout.fillWidth: true
            onCurrentIndexChanged: if (root.hasModel) {
                pinnedFileModel.cancelTrashMode()
                sortedPinnedFileModel.filterQuerySet(currentIndex === 1 ? PinnedFileHelper.Link : PinnedFileHelper.File)
            }
            SavedItemsTabButton {
                objectName: "savedItemsFilesTab"
                text: root.hasModel && pinnedFileModel.fileCount > 0 ? qsTr("Files (%1)").arg(pinnedFileModel.fileCount)
                                                                     : qsTr("Files")
            }
            SavedItemsTabButton {
                objectName: "savedItemsLinksTab"
                text: root.hasModel && pinnedFileModel.linkCount > 0 ? qsTr("links (%1)").arg(pinnedFileModel.linkCount)
                                                                     : qsTr("links")
            }
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }

        ListView {
            id: list
            objectName: "savedItemsList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: root.hasModel ? sortedPinnedFileModel : null
            delegate: SavedItemRow {
                width: list.width
                moderator: root.moderator
                trash: root.trash
                onRenameRequested: renameDialog.ask(pfh_CloudFileName, pfh_Domain, pfh_FileName)
            }
            ScrollBar.vertical: ScrollBar {}
        }

        // Remove mode: the checked rows go together.
        Rectangle {
            objectName: "savedItemsRemoveBar"
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.px(56)
            visible: root.trash
            color: Theme.sunken
            Row {
                anchors { right: parent.right; rightMargin: Theme.px(12); verticalCenter: parent.verticalCenter }
                spacing: Theme.px(12)
                PillButton {
                    objectName: "savedItemsCancelRemove"
                    primary: false
                    text: qsTr("Cancel")
                    onClicked: pinnedFileModel.cancelTrashMode()
                }
                PillButton {
                    objectName: "savedItemsRemove"
                    danger: true
                    text: qsTr("Remove")
                    onClicked: pinnedFileModel.unPinCheckedItems()
                }
            }
        }
    }

    Label {
        objectName: "savedItemsStatus"
        anchors.centerIn: parent
        visible: text !== ""
        text: root.status === PinnedFileHelper.Empty ? qsTr("No Saved Files or Links")
              : root.status === PinnedFileHelper.Error ? qsTr("Error Loading Saved Items")
              : root.status === PinnedFileHelper.Loading ? qsTr("Loading Saved Items...")
              : root.status === PinnedFileHelper.Complete && root.tabCount === 0
                ? (root.shownType === PinnedFileHelper.Link ? qsTr("No Saved Links") : qsTr("No Saved Files"))
              : ""
        color: Theme.textSecondary
        font.pointSize: Theme.pt(Theme.body)
    }

    // A new name for a saved file; its extension stays.
    Popup {
        id: renameDialog
        objectName: "savedItemsRename"

        property string guid: ""
        property string domain: ""
        property string oldName: ""

        function ask(g, d, name) {
            guid = g
            domain = d
            oldName = name
            nameField.text = name
            open()
        }
        function accept() {
            const name = nameField.text.trim()
            close()
            if (name !== "" && typeof convoActivator !== "undefined")
                pinnedFileModel.renamePinnedFile(convoActivator.vgroupID, guid, domain, oldName, name)
        }

        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(Theme.px(420), parent ? parent.width - Theme.px(32) : Theme.px(420))
        padding: Theme.px(24)
        modal: true
        focus: true
        onOpened: { nameField.forceActiveFocus(); nameField.selectAll() }

        contentItem: Column {
            spacing: Theme.px(16)
            Label {
                text: qsTr("Rename")
                color: Theme.textPrimary
                font.pointSize: Theme.pt(Theme.subtitle)
            }
            TextField {
                id: nameField
                objectName: "savedItemsRenameField"
                width: parent.width
                selectByMouse: true
                font.pointSize: Theme.pt(Theme.body)
                Keys.onReturnPressed: renameDialog.accept()
                Keys.onEnterPressed: renameDialog.accept()
            }
            Row {
                anchors.right: parent.right
                spacing: Theme.px(12)
                PillButton {
                    primary: false
                    text: qsTr("Cancel")
                    onClicked: renameDialog.close()
                }
                PillButton {
                    objectName: "savedItemsRenameAccept"
                    text: qsTr("Rename")
                    onClicked: renameDialog.accept()
                }
            }
        }
    }
}
