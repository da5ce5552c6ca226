import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0

// The drop target for files over the open conversation. It is there while
// the file-transfer preference is on, and takes files only while online, on
// a network with files and with no other screen blocking it (screens add
// and remove named blockers). Files dropped on a synchronised conversation
// go to the window's fileDropped, which stages them for the share dialog.
DropArea {
    id: root

    required property QtObject contract
    property var blockers: ({})
    readonly property bool blocked: Object.keys(blockers).length > 0
    readonly property bool accepting: zemvoDashboardData && zemvoDashboardData.online
                                      && environmentMgr && environmentMgr.filesEnabled && !blocked

    function addBlocker(name) {
        var next = Object.assign({}, blockers)
        next[name] = true
        blockers = next
    }
    function removeBlocker(name) {
        var next = Object.assign({}, blockers)
        delete next[name]
        blockers = next
    }

    objectName: "fileDropArea"
    enabled: typeof zemvoSettings !== "undefined" && zemvoSettings && zemvoSettings.fileTransfer
    keys: ["text/uri-list"]

    onEntered: function (drag) { drag.accepted = root.accepting && drag.hasUrls }
    onDropped: function (drop) {
        if (!root.accepting || !drop.hasUrls)
            return
        drop.accept(Qt.CopyAction)
        if (convoActivator && convoActivator.convoState === "synced")
            root.contract.fileDropped(drop.urls)
    }

    Rectangle {
        anchors { fill: parent; margins: Theme.px(12) }
        visible: root.containsDrag && root.accepting
        color: Qt.rgba(Theme.base.r, Theme.base.g, Theme.base.b, 0.92)
        radius: Theme.px(8)
        border.width: Theme.px(2)
        border.color: Theme.accent
        Label {
            anchors.centerIn: parent
            text: qsTr("UPLOAD IMAGES, FILES & DOCUMENTS")
            font.pointSize: Theme.pt(Theme.subtitle)
            font.weight: Font.DemiBold
            color: Theme.accentDark
        }
    }
}
