import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0
import "../widgets"

// The account's devices as the server lists them, this one marked; another
// one can be suspended after the user read what that does. Rows arrive as
// the dashboard's deviceAdded after each refresh.
ColumnLayout {
    id: root

    required property QtObject contract
    property bool loading: true
    property string suspending: ""   // the appId being confirmed or suspended
    property string error: ""
    property alias devices: deviceRows
    // The busy indicator gives up after this long without an answer.
    property int loadingTimeout: 5000

    spacing: Theme.px(8)

    function refresh() {
        deviceRows.clear()
        loading = true
        error = ""
        loadingTimer.restart()
        contract.sigDeviceRefresh()
    }

    Component.onCompleted: refresh()

    ListModel { id: deviceRows }
    Timer {
        id: loadingTimer
        interval: root.loadingTimeout
        onTriggered: root.loading = false
    }
    Connections {
        target: zemvoDashboardData
        function onDeviceAdded(appId, deviceType, deviceId, lastLogin) {
            root.loading = false
            var mine = zemvoDashboardData.getAppID() === appId
            for (var i = 0; i < deviceRows.count; ++i) {
                if (deviceRows.get(i).appId === appId)
                    deviceRows.remove(i)
            }
            var row = {appId: appId, name: deviceType + " " + deviceId, lastLogin: lastLogin, mine: mine}
            if (mine)
                deviceRows.insert(0, row)
            else
                deviceRows.append(row)
        }
        function onDeviceSuspended(appId, deviceId, isSuccess) {
            root.suspending = ""
            if (!isSuccess) {
                root.error = qsTr("%1 could not be suspended.").arg(deviceId)
                return
            }
            for (var i = 0; i < deviceRows.count; ++i) {
                if (deviceRows.get(i).appId === appId)
                    deviceRows.remove(i)
            }
        }
    }

    Label {
        text: qsTr("Devices")
        color: Theme.textPrimary
        font.pointSize: Theme.pt(Theme.subtitle)
        font.weight: Font.DemiBold
    }
    BusyIndicator {
        objectName: "devicesBusy"
        visible: root.loading && deviceRows.count === 0
        running: visible
        Layout.preferredHeight: Theme.px(32)
        Layout.preferredWidth: Theme.px(32)
    }
    Label {
        objectName: "noOtherDevices"
        visible: !root.loading && deviceRows.count <= 1
        text: qsTr("No other devices")
        color: Theme.textSecondary
        font.pointSize: Theme.pt(Theme.body)
    }
    Repeater {
        model: deviceRows
        delegate: RowLayout {
            required property string appId
            required property string name
            required property string lastLogin
            required property bool mine
            objectName: "deviceRow"
            Layout.fillWidth: true
            spacing: Theme.px(12)
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label {
                    Layout.fillWidth: true
                    text: mine ? qsTr("%1 (this device)").arg(name) : name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.textPrimary
                    font.pointSize: Theme.pt(Theme.body)
                    font.weight: mine ? Font.DemiBold : Font.Normal
                }
                Label {
                    Layout.fillWidth: true
                    text: lastLogin
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.textSecondary
                    font.pointSize: Theme.pt(Theme.small)
                }
            }
            PillButton {
                objectName: "suspend_" + appId
                visible: !mine
                primary: false
                enabled: root.suspending.length === 0
                text: qsTr("Suspend")
                Accessible.name: qsTr("Suspend %1").arg(name)
                onClicked: { root.error = ""; root.suspending = appId; confirm.open() }
            }
        }
    }
    Label {
        objectName: "devicesError"
        Layout.fillWidth: true
        visible: text.length > 0
        text: root.error
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.danger
        font.pointSize: Theme.pt(Theme.small)
    }

    Dialog {
        id: confirm
        objectName: "suspendConfirm"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - Theme.px(32) : Theme.px(420), Theme.px(420))
        modal: true
        title: qsTr("Suspend device")
        standardButtons: Dialog.Cancel | Dialog.Ok
        Label {
            width: parent.width
            wrapMode: Text.Wrap
            text: branding ? branding.copy_suspendingDevice : ""
            color: Theme.textPrimary
            font.pointSize: Theme.pt(Theme.body)
        }
        onAccepted: root.contract.sigDeviceSuspend(root.suspending)
        onRejected: root.suspending = ""
    }
}
