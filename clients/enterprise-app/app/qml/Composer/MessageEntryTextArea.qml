import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0

// The text field of the composer. Its document is the open conversation's
// draft (the active conversation controller reads and refills it); Return
// or Enter without a modifier asks to send, with Shift or Control it
// breaks the line.
TextArea {
    id: root

    readonly property bool synced: convoActivator ? convoActivator.convoState === "synced" : false

    signal sendRequested()

    // An emoji image, after a space, at the cursor.
    function insertEmoji(name) {
        if (readOnly || !emj)
            return
        insert(cursorPosition, " " + emj.createImgTag(name))
        forceActiveFocus()
    }

    objectName: "messageEntry"
    textFormat: TextEdit.RichText
    wrapMode: TextEdit.Wrap
    readOnly: !synced
    selectByMouse: true
    persistentSelection: true
    font.pointSize: Theme.pt(Theme.body)
    color: Theme.textPrimary
    placeholderTextColor: Theme.textDisabled
    Accessible.name: qsTr("Message")
    background: null

    Component.onCompleted: if (convoActivator) convoActivator.setupTextObject(textDocument)
    onTextChanged: if (!readOnly && convoActivator) convoActivator.storeCurrentDocumentAsDString()

    Keys.onReturnPressed: function (event) { root.onReturn(event) }
    Keys.onEnterPressed: function (event) { root.onReturn(event) }
    function onReturn(event) {
        if (event.modifiers & (Qt.ShiftModifier | Qt.ControlModifier)) {
            event.accepted = false
            return
        }
        event.accepted = true
        sendRequested()
    }

    Connections {
        target: convoActivator
        ignoreUnknownSignals: true
        // A sent draft is gone, with its undo history.
        function onDraftCleared() { root.clear() }
    }
}
