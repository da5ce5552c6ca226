import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0
import zemvoapp.interfaces 1.0
import "../widgets"

// The body of the device check: the camera, microphone and speaker rows,
// the start-muted choices and, before a call, the camera preview and the
// buttons that start (or join) it or cancel. In call mode (the call's
// settings drawer) the rows and the choices for the next call only.
Item {
    id: body

    property bool inCallMode: false
    readonly property bool setAsDefault: setAsDefaultBox.checked
    readonly property var helper: avDeviceSelectionHelper
    readonly property bool videoAllowed: typeof environmentMgr === "undefined" || !environmentMgr
                                         || environmentMgr.canVideoCall
    readonly property bool inRunningCall: inCallMode && typeof zemvoDashboardData !== "undefined"
                                          && zemvoDashboardData && zemvoDashboardData.inCall

    width: Theme.px(inCallMode ? 360 : 720)
    height: column.y + column.height + (inCallMode ? preferences.height + Theme.px(16) : 0)
            + footer.height + Theme.px(16)

    // The system tells nothing when devices come or go.
    Timer {
        interval: 1000
        repeat: true
        running: true
        onTriggered: if (body.helper) body.helper.refresh()
    }
    onVisibleChanged: if (!visible && helper) helper.microphoneTest = false

    // Before a meeting is started: how it runs.
    Loader {
        id: callMode
        x: Theme.px(16)
        y: Theme.px(16)
        width: body.width - Theme.px(32)
        active: !body.inCallMode && body.helper
                && body.helper.avTestWindowContext === AVDeviceSelectionHelper.StartMeeting
        visible: active
        sourceComponent: SelectBroadcast {}
    }

    Column {
        id: column
        x: Theme.px(16)
        y: callMode.active ? callMode.y + callMode.height + Theme.px(16) : Theme.px(16)
        width: Theme.px(344)
        spacing: 0

        AVDeviceTest {
            kind: "camera"
            adminEnabled: body.videoAllowed
        }
        CheckBox {
            id: cameraOffBox
            objectName: "cameraOffOnJoining"
            visible: body.videoAllowed && !body.inCallMode
            x: Theme.px(16)
            topPadding: Theme.px(12)
            height: visible ? Theme.px(48) : Theme.px(16)
            text: qsTr("Turn off video on joining")
            font.pointSize: Theme.pt(Theme.small)
            checked: typeof zemvoSettings !== "undefined" && zemvoSettings && zemvoSettings.avJoinCameraMuted
            onCheckedChanged: if (body.helper) body.helper.startCameraMuted = checked
            Component.onCompleted: if (body.helper) body.helper.startCameraMuted = checked
        }
        Item { width: 1; height: cameraOffBox.visible ? 0 : Theme.px(16) }
        AVDeviceTest {
            kind: "microphone"
            inCallMode: body.inCallMode
            silenced: body.inRunningCall && typeof callParticipantsModel !== "undefined" && callParticipantsModel
                      && callParticipantsModel.selfUserAudioMute
        }
        CheckBox {
            id: micOffBox
            objectName: "muteOnJoining"
            visible: !body.inCallMode
            x: Theme.px(16)
            topPadding: Theme.px(12)
            height: Theme.px(48)
            text: qsTr("Mute microphone on joining")
            font.pointSize: Theme.pt(Theme.small)
            checked: typeof zemvoSettings !== "undefined" && zemvoSettings && zemvoSettings.avJoinMicMuted
            onCheckedChanged: if (body.helper) body.helper.startMicMuted = checked
            Component.onCompleted: if (body.helper) body.helper.startMicMuted = checked
        }
        Item { width: 1; height: micOffBox.visible ? 0 : Theme.px(16) }
        AVDeviceTest {
            kind: "speaker"
        }
    }

    // The camera preview, before a call only: opened on a click.
    Rectangle {
        id: preview
        objectName: "cameraPreview"
        visible: !body.inCallMode
        x: Theme.px(360)
        y: column.y
        width: Theme.px(344)
        height: Theme.px(body.videoAllowed ? 296 : 264)
        radius: Theme.px(4)
        color: Theme.color("palette_cal_p3", "#3a3a3a")
        clip: true
        Loader {
            id: previewLoader
            anchors.fill: parent
            active: false
            source: "CallAVCameraPreview.qml"
        }
        Label {
            anchors.centerIn: parent
            visible: !previewLoader.active
            width: parent.width - Theme.px(32)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: !body.videoAllowed ? qsTr("Video disabled by network admin")
                  : body.helper && body.helper.cameraDescriptions.length === 0 ? qsTr("No camera found")
                  : qsTr("Click to view camera preview")
            color: "#ffffff"
            font.pointSize: Theme.pt(Theme.body)
        }
        MouseArea {
            anchors.fill: parent
            enabled: body.videoAllowed && body.helper && body.helper.cameraDescriptions.length > 0
            onClicked: previewLoader.active = true
        }
    }

    Column {
        id: preferences
        visible: body.inCallMode
        x: Theme.px(16)
        anchors.top: column.bottom
        anchors.topMargin: Theme.px(16)
        height: visible ? implicitHeight : 0
        spacing: Theme.px(4)
        Label {
            text: qsTr("Calling Preferences ")
            color: Theme.textPrimary
            font.pointSize: Theme.pt(Theme.title)
            font.weight: Font.DemiBold
        }
        CheckBox {
            visible: body.videoAllowed
            text: qsTr("Turn off video when joining meeting")
            font.pointSize: Theme.pt(Theme.small)
            checked: typeof zemvoSettings !== "undefined" && zemvoSettings && zemvoSettings.avJoinCameraMuted
            onCheckedChanged: if (body.helper && body.inCallMode) body.helper.startCameraMuted = checked
        }
        CheckBox {
            text: qsTr("Mute microphone when joining meeting")
            font.pointSize: Theme.pt(Theme.small)
            checked: typeof zemvoSettings !== "undefined" && zemvoSettings && zemvoSettings.avJoinMicMuted
            onCheckedChanged: if (body.helper && body.inCallMode) body.helper.startMicMuted = checked
        }
    }

    Item {
        id: footer
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; bottomMargin: Theme.px(16) }
        height: Theme.px(body.inCallMode ? 48 : 82)
        CheckBox {
            id: setAsDefaultBox
            objectName: "setAsDefault"
            anchors { left: parent.left; leftMargin: Theme.px(16); verticalCenter: parent.verticalCenter }
            text: qsTr("Set as default")
            font.pointSize: Theme.pt(Theme.small)
        }
        PillButton {
            id: continueButton
            objectName: "avTestContinue"
            visible: !body.inCallMode && body.helper && body.helper.avTestWindowContinueBtnText.length > 0
            anchors { right: parent.right; rightMargin: Theme.px(24); verticalCenter: parent.verticalCenter }
            text: body.helper ? body.helper.avTestWindowContinueBtnText : ""
            onClicked: body.helper.applyDevicePreferences(body.setAsDefault, body.setAsDefault, true)
        }
        PillButton {
            objectName: "avTestCancel"
            visible: !body.inCallMode
            primary: false
            anchors { right: continueButton.left; rightMargin: Theme.px(12); verticalCenter: parent.verticalCenter }
            text: qsTr("Cancel")
            onClicked: {
                // Only a ringing call is declined by it; a call of our own
                // simply is not started.
                const joining = body.helper.avTestWindowContext === AVDeviceSelectionHelper.JoinCall
                                || body.helper.avTestWindowContext === AVDeviceSelectionHelper.JoinMeeting
                if (joining && typeof incomingCallHelper !== "undefined" && incomingCallHelper)
                    incomingCallHelper.callDeclined()
                body.helper.avTestWindowVisible = false
            }
        }
    }
}
