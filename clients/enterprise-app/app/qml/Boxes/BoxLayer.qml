import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import ZemvoTheme 1.0
import "../widgets"

// The message boxes the native side raises. Boxes queue, so every one is
// answered in turn; the box closes before its callback runs. Escape
// dismisses the box (its callback decides what that means); Return answers
// the last button when there are at most three. Once the last box is
// answered, the keys go back to where they were before the first.
Item {
    id: root

    // Each entry: {msg, title, buttons, primaryIndex, callback, alignCenter, titleColor}.
    property var queue: []
    readonly property var current: queue.length > 0 ? queue[0] : null
    readonly property var currentButtons: current && current.buttons && current.buttons.length > 0
                                          ? current.buttons : [qsTr("OK")]
    property string popupText: ""
    property string popupTitle: ""
    property bool popupVisible: false
    property Item focusBefore: null

    visible: current !== null || popupVisible

    function show(msg, title, buttons, primaryIndex, callback, alignCenter, titleColor) {
        var entry = {msg: msg || "", title: title || "", buttons: buttons || [], primaryIndex: primaryIndex,
                     callback: callback, alignCenter: alignCenter === true, titleColor: titleColor || ""}
        if (queue.length === 0)
            focusBefore = root.Window.activeFocusItem
        queue = queue.concat([entry])
        box.forceActiveFocus()
    }
    function restoreFocus() {
        var item = focusBefore
        if (queue.length > 0 || !item)
            return
        focusBefore = null
        if (item.visible && item.enabled)
            item.forceActiveFocus()
    }
    function answer(index) {
        var entry = current
        if (!entry)
            return
        queue = queue.slice(1)
        restoreFocus()
        if (entry.callback !== undefined && entry.callback !== null)
            entry.callback.msgBoxCallback(index)
    }
    function dismiss() {
        var entry = current
        if (!entry)
            return
        queue = queue.slice(1)
        restoreFocus()
        if (entry.callback !== undefined && entry.callback !== null)
            entry.callback.msgBoxDismissed()
    }
    function answerReturn() {
        if (currentButtons.length <= 3)
            answer(currentButtons.length - 1)
    }
    // The device-approval box is the one with "APPROVE"; it is dropped
    // unanswered when the request is withdrawn.
    function withdrawDeviceApproval() {
        queue = queue.filter(function (entry) { return entry.buttons.indexOf("APPROVE") < 0 })
    }
    function clearInline() {}
    function showPopup(msg, title) {
        popupText = msg || ""
        popupTitle = title || ""
        popupVisible = true
    }
    function hidePopup() {
        popupVisible = false
    }

    // The cover keeps clicks away from what lies underneath.
    Rectangle {
        anchors.fill: parent
        color: "#3B3B3B"
        opacity: 0.5
        MouseArea { anchors.fill: parent }
    }

    MessageBox {
        id: box
        objectName: "messageBox"
        anchors.centerIn: parent
        visible: root.current !== null
        title: root.current && root.current.title.length > 0 ? root.current.title : qsTr("Notice")
        text: root.current ? root.current.msg : ""
        buttons: root.currentButtons
        primaryIndex: root.current && root.current.primaryIndex >= 0 ? root.current.primaryIndex
                                                                    : root.currentButtons.length - 1
        alignCenter: root.current ? root.current.alignCenter : false
        titleColor: root.current && root.current.titleColor.length > 0 ? root.current.titleColor : Theme.textPrimary
        focus: visible
        onButtonClicked: function (index) { root.answer(index) }
        Keys.onEscapePressed: root.dismiss()
        Keys.onReturnPressed: root.answerReturn()
        Keys.onEnterPressed: root.answerReturn()
    }

    MessageBox {
        id: popup
        objectName: "popupBox"
        anchors.centerIn: parent
        visible: root.popupVisible && root.current === null
        title: root.popupTitle.length > 0 ? root.popupTitle : qsTr("Notice")
        text: root.popupText
        buttons: []
        busy: true
    }
}
