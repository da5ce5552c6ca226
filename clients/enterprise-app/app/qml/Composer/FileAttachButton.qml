import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3
import ZemvoTheme 1.0

// The composer's file button: a picker for files on this computer. The
// chosen files go the way of a drop: the window checks them (type, size,
// readable) and stages them for the share dialog.
ToolButton {
    id: root

    required property QtObject contract
    property bool synced: false

    objectName: "fileButton"
    visible: typeof zemvoSettings !== "undefined" && zemvoSettings && zemvoSettings.fileTransfer
             && environmentMgr && environmentMgr.filesEnabled
    enabled: synced && zemvoDashboardData && zemvoDashboardData.online
    icon.source: Theme.icon("ic_attach", enabled ? Theme.textSecondary : Theme.textDisabled)
    icon.color: "transparent"
    icon.width: Theme.px(20)
    icon.height: Theme.px(20)
    display: AbstractButton.IconOnly
    Accessible.name: qsTr("Attach a file")
    ToolTip.visible: hovered
    ToolTip.text: qsTr("Attach a file")
    onClicked: picker.open()

    FileDialog {
        id: picker
        title: qsTr("Choose files to send")
        selectMultiple: true
        folder: shortcuts.home
        onAccepted: if (convoActivator && convoActivator.convoState === "synced")
            root.contract.fileDropped(picker.fileUrls)
    }
}
