import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0

// A labelled choice of seconds (expiry or burn-on-read); each choice reads
// as the network's own text for that time. `picked(seconds)` reports the
// user's choice.
ColumnLayout {
    id: root

    property string label
    property var choices: []
    property int value: 0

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
        model: root.choices
        currentIndex: Math.max(0, root.choices.indexOf(root.value))
        displayText: environmentMgr ? environmentMgr.getRemainingStringFromTTL(root.value) : ""
        font.pointSize: Theme.pt(Theme.body)
        Accessible.name: root.label
        delegate: ItemDelegate {
            width: combo.width
            text: environmentMgr ? environmentMgr.getRemainingStringFromTTL(modelData) : ""
            font.pointSize: Theme.pt(Theme.body)
            highlighted: combo.highlightedIndex === index
        }
        onActivated: function (index) { root.picked(root.choices[index]) }
    }
}
