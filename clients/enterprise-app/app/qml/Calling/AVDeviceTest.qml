import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0

// One device row of the device check: the kind's name, its drop-down of
// devices, and for sound devices a level bar (the microphone's meter, the
// speaker test's pattern); the speaker row starts the speaker test.
Rectangle {
    id: row

    // "camera", "microphone" or "speaker".
    property string kind: "microphone"
    property bool adminEnabled: true
    property bool inCallMode: false
    // In a call the meter shows nothing while the user is not heard.
    property bool silenced: false

    readonly property var helper: avDeviceSelectionHelper
    readonly property var devices: !helper ? []
                                   : kind === "camera" ? helper.cameraDescriptions
                                   : kind === "speaker" ? helper.availableSpeakers : helper.availableMicrophones
    readonly property string selected: !helper ? ""
                                       : kind === "camera" ? helper.selectedCameraFriendlyName
                                       : kind === "speaker" ? helper.selectedSpeaker : helper.selectedMicrophone

    objectName: kind + "DeviceRow"
    width: Theme.px(328)
    height: Theme.px(kind === "camera" ? 48 : 76)
    radius: Theme.px(4)
    color: Theme.fill

    // The meter runs while microphones are listed in a visible window.
    function startMeter() {
        if (kind === "microphone" && helper && devices.length > 0 && helper.avTestWindowVisible)
            helper.microphoneTest = true
    }
    onDevicesChanged: startMeter()
    Component.onCompleted: startMeter()

    Label {
        id: name
        anchors { left: parent.left; leftMargin: Theme.px(12); top: parent.top }
        height: Theme.px(48)
        verticalAlignment: Text.AlignVCenter
        text: row.kind === "camera" ? qsTr("Camera") : row.kind === "speaker" ? qsTr("Speaker") : qsTr("Microphone")
        color: Theme.textPrimary
        font.pointSize: Theme.pt(Theme.body)
        font.weight: Font.DemiBold
    }

    Label {
        objectName: "speakerTestLink"
        visible: row.kind === "speaker"
        x: Theme.px(96)
        anchors.verticalCenter: name.verticalCenter
        text: qsTr("test").toUpperCase()
        color: Theme.link
        font.pointSize: Theme.pt(13.7)
        font.weight: Font.DemiBold
        opacity: row.helper && row.helper.speakerTestInProgress ? 0.5 : 1.0
        MouseArea {
            anchors { fill: parent; margins: -Theme.px(6) }
            cursorShape: Qt.PointingHandCursor
            onClicked: row.helper.startSpeakerTest()
        }
    }

    ComboBox {
        id: choice
        objectName: row.kind + "DeviceChoice"
        anchors { right: parent.right; rightMargin: Theme.px(8); top: parent.top; topMargin: Theme.px(6) }
        width: row.width / 2 - Theme.px(8)
        height: Theme.px(36)
        visible: row.devices.length > 0 || !row.adminEnabled
        enabled: row.adminEnabled && !(row.helper && row.helper.speakerTestInProgress)
        model: row.devices
        currentIndex: row.devices.indexOf(row.selected)
        displayText: row.adminEnabled ? currentText : "\u2014"
        font.pointSize: Theme.pt(Theme.small)
        delegate: ItemDelegate {
            width: choice.width
            height: Theme.px(32)
            text: modelData
            font.pointSize: Theme.pt(Theme.small)
            highlighted: choice.highlightedIndex === index
        }
        onActivated: {
            const text = row.devices[index]
            console.info("[AV UI] " + row.kind + " chosen: " + text)
            if (row.kind === "camera")
                row.helper.selectCameraFromDescription(text)
            else if (row.kind === "speaker")
                row.helper.selectSpeaker(text)
            else
                row.helper.selectMicrophone(text)
        }
    }

    Label {
        anchors { right: parent.right; rightMargin: Theme.px(16); verticalCenter: name.verticalCenter }
        visible: row.devices.length === 0 && row.adminEnabled
        text: row.kind === "camera" ? qsTr("No camera found") : qsTr("No device found")
        color: Theme.textSecondary
        font.pointSize: Theme.pt(Theme.small)
    }

    // The level bar: bubble i is lit once the level reaches (i + 1) / count.
    Row {
        objectName: row.kind + "LevelBar"
        visible: row.kind !== "camera"
        anchors { left: parent.left; leftMargin: Theme.px(12); bottom: parent.bottom; bottomMargin: Theme.px(16) }
        spacing: Theme.px(1)
        readonly property int count: row.kind === "speaker" ? 13 : 16
        readonly property real value: !row.helper ? 0
                                      : row.kind === "speaker" ? row.helper.speakerAmplitude
                                      : row.silenced ? 0 : row.helper.microphoneAmplitude
        Repeater {
            model: parent.count
            Rectangle {
                width: Theme.px(12)
                height: Theme.px(12)
                radius: Theme.px(4)
                color: parent.value >= (index + 1) / parent.count ? Theme.color("palette_cal_s1", Theme.accent)
                                                                  : Theme.base
            }
        }
    }
}
