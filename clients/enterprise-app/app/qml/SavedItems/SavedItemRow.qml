import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0
import zemvoapp.interfaces 1.0

// One saved file or link: what it is, who sent it and who saved it. Its
// menu copies the name or link and, for moderators, renames or removes it;
// in the remove mode a check box stands in for the menu.
ItemDelegate {
    id: root

    required property int index
    required property int pfh_ItemType
    required property string pfh_FileName
    required property string pfh_CloudFileName
    required property string pfh_Domain
    required property string pfh_HrMime
    required property string pfh_HrFileSize
    required property string pfh_UploadedByUser
    required property var pfh_UploadedTimestamp
    required property string pfh_PinnedByUser
    required property var pfh_PinnedTimestamp
    required property bool pfh_Modified
    required property string pfh_ModifiedByUser
    required property var pfh_ModifiedTimestamp
    required property string pfh_LinkURL
    required property string pfh_LinkPageTitle
    required property string pfh_LinkDescription
    required property string pfh_LinkSiteName
    required property string pfh_LinkFavicon
    required property string pfh_LinkImage
    required property bool pfh_Checked
    required property bool pfh_ModificationInProgress
    required property var model

    property bool moderator: false
    property bool trash: false
    readonly property bool isLink: pfh_ItemType === PinnedFileHelper.Link

    signal renameRequested()

    function when(date) {
        return date && !isNaN(date.getTime()) ? Qt.formatDateTime(date, "d MMM yyyy, hh:mm") : ""
    }

    height: Theme.px(isLink && pfh_LinkDescription !== "" ? 92 : 72)
    onClicked: if (trash) model.pfh_Checked = !pfh_Checked

    background: Rectangle {
        color: root.hovered ? Theme.tint : Theme.base
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: Theme.px(12) }
            height: 1
            color: Theme.fill
        }
    }

    contentItem: RowLayout {
        spacing: Theme.px(10)
        CheckBox {
            objectName: "savedItemCheck"
            visible: root.trash
            checked: root.pfh_Checked
            onToggled: root.model.pfh_Checked = checked
        }
        // The file's type, or the site's picture for a link.
        Rectangle {
            Layout.preferredWidth: Theme.px(40)
            Layout.preferredHeight: Theme.px(40)
            radius: Theme.px(4)
            color: root.isLink ? Theme.sunken : Theme.tintStrong
            Label {
                anchors.centerIn: parent
                visible: !root.isLink
                text: root.pfh_HrMime.toUpperCase()
                textFormat: Text.PlainText
                color: Theme.accentDark
                font.pointSize: Theme.pt(Theme.caption)
                font.weight: Font.DemiBold
            }
            Image {
                anchors.fill: parent
                anchors.margins: Theme.px(4)
                visible: root.isLink
                source: root.pfh_LinkImage !== "" ? root.pfh_LinkImage : root.pfh_LinkFavicon
                fillMode: Image.PreserveAspectFit
                asynchronous: true
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: Theme.px(2)
            Label {
                objectName: "savedItemName"
                Layout.fillWidth: true
                text: root.isLink ? (root.pfh_LinkPageTitle !== "" ? root.pfh_LinkPageTitle : root.pfh_LinkURL)
                                  : root.pfh_FileName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.textPrimary
                font.pointSize: Theme.pt(Theme.body)
                font.weight: Font.DemiBold
            }
            Label {
                Layout.fillWidth: true
                visible: root.isLink && root.pfh_LinkDescription !== ""
                text: root.pfh_LinkDescription
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.textPrimary
                font.pointSize: Theme.pt(Theme.small)
            }
            Label {
                Layout.fillWidth: true
                // A link without a title shows its address once, above.
                text: root.isLink ? [root.pfh_LinkSiteName, root.pfh_LinkPageTitle !== "" ? root.pfh_LinkURL : ""]
                                        .filter(s => s !== "").join(" - ")
                                  : [root.pfh_HrFileSize, root.pfh_UploadedByUser, root.when(root.pfh_UploadedTimestamp)]
                                        .filter(s => s !== "").join(" - ")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.textSecondary
                font.pointSize: Theme.pt(Theme.caption)
            }
            Label {
                objectName: "savedItemSavedBy"
                Layout.fillWidth: true
                visible: root.pfh_PinnedByUser !== ""
                text: root.pfh_Modified
                      ? qsTr("Changed by %1, %2").arg(root.pfh_ModifiedByUser).arg(root.when(root.pfh_ModifiedTimestamp))
                      : qsTr("Saved by %1, %2").arg(root.pfh_PinnedByUser).arg(root.when(root.pfh_PinnedTimestamp))
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.textSecondary
                font.pointSize: Theme.pt(Theme.caption)
            }
        }
        BusyIndicator {
            Layout.preferredWidth: Theme.px(24)
            Layout.preferredHeight: Theme.px(24)
            running: root.pfh_ModificationInProgress
            visible: running
        }
        ToolButton {
            objectName: "savedItemMenuButton"
            visible: !root.trash && !root.pfh_ModificationInProgress
            icon.source: Theme.icon("ic_more_horiz", Theme.textPrimary)
            icon.color: "transparent"
            icon.width: Theme.px(20)
            icon.height: Theme.px(20)
            display: AbstractButton.IconOnly
            onClicked: menu.popup(this, 0, height)
            Accessible.name: qsTr("Saved item actions")
        }
    }

    Menu {
        id: menu
        objectName: "savedItemMenu"
        font.pointSize: Theme.pt(Theme.body)
        MenuItem {
            text: root.isLink ? qsTr("Copy link") : qsTr("Copy file name")
            height: Theme.px(32)
            enabled: typeof clipboard !== "undefined" && !!clipboard
            onTriggered: clipboard.setText(root.isLink ? root.pfh_LinkURL : root.pfh_FileName)
        }
        MenuItem {
            objectName: "savedItemRename"
            text: qsTr("Rename")
            enabled: root.moderator && !root.isLink
            visible: enabled
            height: visible ? Theme.px(32) : 0
            onTriggered: root.renameRequested()
        }
        MenuItem {
            objectName: "savedItemRemove"
            text: qsTr("Remove")
            enabled: root.moderator
            visible: enabled
            height: visible ? Theme.px(32) : 0
            onTriggered: root.isLink ? pinnedFileModel.unPinLink(convoActivator.vgroupID, root.pfh_LinkURL)
                                     : pinnedFileModel.unPinFile(convoActivator.vgroupID, root.pfh_CloudFileName,
                                                                 root.pfh_Domain)
        }
    }
}
