import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0
import "../widgets"

// The staged files of one drop or paste, one at a time: its preview, the
// name it is sent under, Upload or Cancel. Upload accepts the file for the
// open conversation and moves to the next; Cancel sends none of the rest.
Popup {
    id: root

    property int current: 0
    readonly property int count: filePrepareModel ? filePrepareModel.count : 0

    function openBatch() {
        if (!filePrepareModel || filePrepareModel.count === 0)
            return
        show(0)
        open()
    }
    function show(index) {
        current = index
        nameField.text = filePrepareModel.get(index, "newFileNameFile")
        preview.source = "image://filePrepareImgServer/" + filePrepareModel.get(index, "image")
    }
    function upload() {
        if (nameField.text.trim().length === 0)
            return
        filePrepareModel.updateData(current, "newFileNameFile", nameField.text)
        filePrepareModel.updateData(current, "convo", convoActivator ? convoActivator.vgroupID : "")
        filePrepareModel.updateData(current, "accepted", true)
        if (current + 1 < count)
            show(current + 1)
        else
            close()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(Theme.px(420), parent ? parent.width - Theme.px(32) : Theme.px(420))
    padding: Theme.px(24)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    onOpened: { nameField.forceActiveFocus(); nameField.selectAll() }

    contentItem: ColumnLayout {
        // A popup is no item: its content names the dialog for assistive tools.
        Accessible.role: Accessible.Dialog
        Accessible.name: title.text
        spacing: Theme.px(16)
        Label {
            id: title
            objectName: "fileShareTitle"
            text: root.count > 1 ? qsTr("UPLOAD A FILE: %1 of %2").arg(root.current + 1).arg(root.count)
                                 : qsTr("UPLOAD A FILE")
            color: Theme.textPrimary
            font.pointSize: Theme.pt(Theme.subtitle)
            font.weight: Font.DemiBold
        }
        Image {
            id: preview
            objectName: "fileSharePreview"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: parent.width
            Layout.preferredHeight: Theme.px(100)
            fillMode: Image.PreserveAspectFit
            cache: false
        }
        Label {
            text: qsTr("File name")
            color: Theme.textSecondary
            font.pointSize: Theme.pt(Theme.small)
        }
        TextField {
            id: nameField
            objectName: "fileShareName"
            Layout.fillWidth: true
            selectByMouse: true
            font.pointSize: Theme.pt(Theme.body)
            Accessible.name: qsTr("File name")
            onAccepted: root.upload()
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: Theme.px(12)
            PillButton {
                objectName: "fileShareCancel"
                primary: false
                text: qsTr("Cancel")
                onClicked: root.close()
            }
            PillButton {
                objectName: "fileShareUpload"
                text: qsTr("Upload")
                enabled: nameField.text.trim().length > 0
                onClicked: root.upload()
            }
        }
    }
}
