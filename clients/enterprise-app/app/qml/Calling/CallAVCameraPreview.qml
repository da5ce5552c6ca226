import QtQuick 2.15
import QtQuick.Controls 2.15
import QtMultimedia 5.15
import ZemvoTheme 1.0

// The chosen camera's picture, mirrored, seen only by the user.
Item {
    id: preview

    Camera {
        id: camera
        deviceId: avDeviceSelectionHelper ? avDeviceSelectionHelper.selectedCameraQtName : ""
        onCameraStatusChanged: if (cameraStatus === Camera.UnavailableStatus) camera.start()
    }
    VideoOutput {
        anchors.fill: parent
        source: camera
        fillMode: VideoOutput.PreserveAspectCrop
        transform: Rotation { origin.x: preview.width / 2; axis { x: 0; y: 1; z: 0 } angle: 180 }
    }
    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: Theme.px(32)
        color: Qt.rgba(0, 0, 0, 0.4)
        Label {
            anchors.centerIn: parent
            text: qsTr("Only you can see this preview")
            color: "#ffffff"
            font.pointSize: Theme.pt(Theme.small)
        }
    }
}
