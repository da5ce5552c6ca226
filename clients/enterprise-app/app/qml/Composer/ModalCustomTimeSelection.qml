import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import zemvoapp.widgets 1.0
import ZemvoTheme 1.0
import "../widgets"

// The custom time of an expiry or burn-on-read choice: a unit and a
// number. SAVE needs the server (without it the dialog closes and the
// connection error shows); a time in the range closes the dialog and goes
// to the opener's callback, any other marks the input as wrong. CANCEL
// closes with nothing.
Popup {
    id: root
    objectName: "customTimeSelection"

    property QtObject contract: null
    property var callback: null
    readonly property alias errorText: error.text

    // Opens for a range in seconds; `done(seconds)` gets a saved time.
    function openFor(minimum, maximum, done) {
        input.minimum = minimum
        input.maximum = maximum
        callback = done
        number.text = ""
        error.text = ""
        units.currentIndex = CustomTimeInput.Days
        open()
        number.forceActiveFocus()
    }
    function save() {
        if (typeof zemvoDashboardData === "undefined" || !zemvoDashboardData
                || !zemvoDashboardData.isServerConnected) {
            close()
            if (contract) contract.showServerConnectionError()
            return
        }
        var seconds = input.seconds(number.text, units.currentIndex)
        error.text = input.error(seconds)
        if (error.text.length > 0)
            return
        var done = callback
        close()
        if (done) done(seconds)
    }

    modal: true
    focus: true
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - Theme.px(32) : Theme.px(380), Theme.px(380))
    padding: Theme.px(24)
    closePolicy: Popup.CloseOnEscape
    onClosed: callback = null

    CustomTimeInput { id: input }

    background: Rectangle { radius: Theme.px(4); color: Theme.base }

    contentItem: ColumnLayout {
        spacing: Theme.px(12)
        Label {
            Layout.fillWidth: true
            text: qsTr("Custom Time")
            color: Theme.textPrimary
            font.pointSize: Theme.pt(Theme.subtitle)
            font.weight: Font.DemiBold
        }
        Label {
            objectName: "customTimePrompt"
            Layout.fillWidth: true
            text: input.prompt
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.textSecondary
            font.pointSize: Theme.pt(Theme.small)
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.px(8)
            TextField {
                id: number
                objectName: "customTimeNumber"
                Layout.fillWidth: true
                inputMethodHints: Qt.ImhDigitsOnly
                selectByMouse: true
                font.pointSize: Theme.pt(Theme.body)
                Accessible.name: qsTr("Time")
                onTextEdited: error.text = ""
                Keys.onReturnPressed: root.save()
                Keys.onEnterPressed: root.save()
            }
            ComboBox {
                id: units
                objectName: "customTimeUnit"
                Layout.preferredWidth: Theme.px(120)
                model: [qsTr("Days"), qsTr("Hours"), qsTr("Minutes"), qsTr("Seconds")]
                font.pointSize: Theme.pt(Theme.body)
                Accessible.name: qsTr("Unit")
                onActivated: error.text = ""
            }
        }
        Label {
            id: error
            objectName: "customTimeError"
            Layout.fillWidth: true
            visible: text.length > 0
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.danger
            font.pointSize: Theme.pt(Theme.small)
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.px(8)
            Item { Layout.fillWidth: true }
            PillButton {
                objectName: "customTimeCancel"
                text: qsTr("CANCEL")
                primary: false
                onClicked: root.close()
            }
            PillButton {
                objectName: "customTimeSave"
                text: qsTr("SAVE")
                primary: true
                onClicked: root.save()
            }
        }
    }
}
