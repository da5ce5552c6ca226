import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0
import "../Composer"

// A labelled choice of seconds (expiry or burn-on-read); each choice reads
// as the network's own text for that time. With a custom range the last
// entry, "Custom...", asks for a time of the user's own in that range.
// `picked(seconds)` reports the user's choice.
ColumnLayout {
    id: root

    property string label
    property var choices: []
    property int value: 0
    // The range a custom time may take (seconds); none without a maximum.
    property int customMinimum: 1
    property int customMaximum: 0
    property QtObject contract: null
    readonly property bool hasCustom: customMaximum > 0
    readonly property var entries: hasCustom ? choices.concat([-1]) : choices

    signal picked(int seconds)

    spacing: Theme.px(4)

    Label {
        text: root.label
        color: Theme.textSecondary
        font.pointSize: Theme.pt(Theme.small)
    }
    ComboBox {
        id: combo
        objectName: root.objectName + "Combo"
        Layout.fillWidth: true
        Layout.preferredHeight: Theme.px(36)
        model: root.entries
        currentIndex: Math.max(0, root.choices.indexOf(root.value))
        displayText: environmentMgr ? environmentMgr.getRemainingStringFromTTL(root.value) : ""
        font.pointSize: Theme.pt(Theme.body)
        Accessible.name: root.label
        delegate: ItemDelegate {
            width: combo.width
            text: modelData < 0 ? qsTr("Custom...")
                  : environmentMgr ? environmentMgr.getRemainingStringFromTTL(modelData) : ""
            font.pointSize: Theme.pt(Theme.body)
            highlighted: combo.highlightedIndex === index
        }
        onActivated: function (index) {
            if (root.entries[index] >= 0) {
                root.picked(root.entries[index])
                return
            }
            currentIndex = Math.max(0, root.choices.indexOf(root.value))
            customTime.openFor(root.customMinimum, root.customMaximum, function (seconds) { root.picked(seconds) })
        }
    }
    ModalCustomTimeSelection {
        id: customTime
        objectName: root.objectName + "CustomTime"
        contract: root.contract
    }
}
