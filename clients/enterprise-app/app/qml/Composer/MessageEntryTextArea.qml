import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import ZemvoTheme 1.0
import zemvoapp.widgets 1.0

// The text field of the composer. Its document is the open conversation's
// draft (the active conversation controller reads and refills it); Return
// or Enter without a modifier asks to send, with Shift or Control it
// breaks the line. A word starting with "@" opens the window's mention
// list (not in one-to-one conversations); Up and Down move in it, Return
// takes the chosen person, Escape closes it. The Bold and Italic keys and
// the strike-through, code and code-block shortcuts toggle the markers
// around the selection; misspelt words are marked as typed and the context
// menu offers suggestions for the word under the pointer.
TextArea {
    id: root

    readonly property bool synced: convoActivator ? convoActivator.convoState === "synced" : false

    // The main window's mention list; null where there is none.
    property var mentionPopup: null
    readonly property bool mentioning: mentionPopup !== null && mentionPopup.opened && mentionPopup.count > 0
    // The main window's short-code list; null where there is none.
    property var shortcodePopup: null
    readonly property bool shortcoding: shortcodePopup !== null && shortcodePopup.opened && shortcodePopup.count > 0

    signal sendRequested()
    // A message for the window's box (the paste limit).
    signal boxRequested(string text)

    readonly property alias documentHandler: handler
    // Set on every key press, handed to the spell checker, then cleared.
    property bool typing: false

    // The "@" word at the cursor as the draft spells it (an emoji counts as
    // one character), "" when the cursor is not in one; an "@" right after
    // a letter or digit is part of an e-mail address.
    function mentionAtCursor() {
        var clean = convoActivator ? convoActivator.getMentionString() : ""
        var at = cursorPosition > 0 ? clean.lastIndexOf("@", cursorPosition - 1) : -1
        if (at < 0 || (at > 0 && /[A-Za-z0-9]/.test(clean.charAt(at - 1))))
            return {text: "", start: -1}
        var end = clean.indexOf(" ", cursorPosition)
        var text = clean.substring(at, end < 0 ? clean.length : end)
        return /^@\S*$/.test(text) ? {text: text, start: at} : {text: "", start: -1}
    }
    function updateMention() {
        if (!mentionPopup || readOnly)
            return
        var found = convoActivator && !convoActivator.isConvoOneToOne ? mentionAtCursor() : {text: ""}
        if (found.text.length === 0) {
            mentionPopup.close()
            return
        }
        mentionPopup.filter = found.text.substring(1)
        if (!mentionPopup.opened) {
            var rect = root.positionToRectangle(found.start)
            var at = root.mapToItem(null, rect.x, rect.y)
            var right = (Window.window ? Window.window.width : at.x) - Theme.px(325)
            mentionPopup.openFor(convoActivator.vgroupID, false, Qt.point(Math.max(0, Math.min(at.x, right)), at.y))
        }
    }
    // The typed "@word" gives way to the chosen person's mention.
    function insertMention() {
        var chosen = mentionPopup.selected()
        var found = mentionAtCursor()
        mentionPopup.close()
        if (!chosen || found.start < 0)
            return
        remove(found.start, found.start + found.text.length)
        cursorPosition = found.start
        var name = (chosen.mentionName.length > 0 ? chosen.mentionName : chosen.displayName).replace(/ /g, "")
        convoActivator.addMention(cursorPosition, name, chosen.userName)
    }

    // The ":code" or ":code:" at the cursor as the draft spells it (an
    // emoji counts as "%"), {text: "", start: -1} when there is none. A
    // colon right after a letter or digit starts nothing.
    function shortcodeAtCursor() {
        var none = {text: "", start: -1}
        var clean = convoActivator ? convoActivator.getMentionString() : ""
        if (cursorPosition <= 0)
            return none
        var last = clean.lastIndexOf(":", cursorPosition - 1)
        var first = last > 0 ? clean.lastIndexOf(":", last - 1) : -1
        if (first >= 0 && !/\s/.test(clean.substring(first + 1, last)))
            return {text: clean.substring(first, last + 1), start: first}
        if (last < 0)
            return none
        var before = last > 0 ? clean.charAt(last - 1) : " "
        if (before !== "%" && !/\s/.test(before))
            return none
        var end = clean.indexOf(" ", cursorPosition)
        var text = clean.substring(last, end < 0 ? clean.length : end)
        return /^:\S+$/.test(text) ? {text: text, start: last} : none
    }
    function updateShortcode() {
        if (!shortcodePopup || readOnly)
            return
        var found = shortcodeAtCursor()
        if (found.text.length === 0) {
            shortcodePopup.close()
            return
        }
        if (found.text.length > 2 && !shortcodePopup.opened) {
            var rect = root.positionToRectangle(found.start)
            var at = root.mapToItem(null, rect.x, rect.y)
            var right = (Window.window ? Window.window.width : at.x) - Theme.px(325)
            shortcodePopup.openAt(Qt.point(Math.max(0, Math.min(at.x, right)), at.y))
        }
        if (shortcodePopup.opened)
            shortcodePopup.setQuery(found.text)
    }
    // The typed short code gives way to its emoji.
    function insertShortcodeEmoji() {
        var name = shortcodePopup.selected()
        var found = shortcodeAtCursor()
        shortcodePopup.close()
        if (name.length === 0 || found.start < 0)
            return
        remove(found.start, found.start + found.text.length)
        cursorPosition = found.start
        insertEmoji(name)
    }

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

    // The colours go to the handler before its target: the highlighter
    // is made with them.
    DocumentHandler {
        id: handler
        cursorPosition: root.cursorPosition
        selectionStart: root.selectionStart
        selectionEnd: root.selectionEnd
        spellingErrorColor: Theme.danger
        linkColor: typeof zemvoSettings !== "undefined" && zemvoSettings && zemvoSettings.linkPreviewsEnabled
                   ? Theme.link : Theme.textPrimary
    }
    Component.onCompleted: {
        handler.target = root
        if (convoActivator) convoActivator.setupTextObject(textDocument)
        if (typeof spellCheckHelper !== "undefined" && spellCheckHelper) spellCheckHelper.watchTyping(handler)
    }
    // A word left unfinished is checked once the entry is left.
    onActiveFocusChanged: if (!activeFocus && typeof spellCheckHelper !== "undefined" && spellCheckHelper)
                              spellCheckHelper.setUserTyping(false)

    Keys.onPressed: function (event) {
        root.typing = true
        if (typeof spellCheckHelper !== "undefined" && spellCheckHelper) spellCheckHelper.setUserTyping(true)
        if (event.matches(StandardKey.Paste)) {
            event.accepted = true
            root.paste()
        } else if (event.matches(StandardKey.Copy) || event.matches(StandardKey.Cut)) {
            event.accepted = true
            root.copySelection(event.matches(StandardKey.Cut))
        } else if (event.matches(StandardKey.Bold)) {
            handler.insertBoldMarkers()
            event.accepted = true
        } else if (event.matches(StandardKey.Italic)) {
            handler.insertItalicMarkers()
            event.accepted = true
        }
    }
    Keys.onReleased: function (event) {
        if (!root.typing)
            return
        root.typing = false
        // A letter goes on with the word at the end; any other key ends it.
        if (typeof spellCheckHelper !== "undefined" && spellCheckHelper)
            spellCheckHelper.setUserTyping(spellCheckHelper.typesWord(event.text))
    }
    Connections {
        target: typeof keyboardShortcutHelper !== "undefined" ? keyboardShortcutHelper : null
        ignoreUnknownSignals: true
        function onStrikeThrough() { if (root.activeFocus && !root.readOnly) handler.insertStrikeThoughMarkers() }
        function onCode() { if (root.activeFocus && !root.readOnly) handler.insertCodeMarkers() }
        function onCodeBlock() { if (root.activeFocus && !root.readOnly) handler.insertBlockQuoteMarkers() }
    }

    // A right click selects the word under the pointer (unless it falls in
    // the selection) and offers the spell checker's view of it.
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: root.openSpellMenu(eventPoint.position.x, eventPoint.position.y)
    }
    function openSpellMenu(x, y) {
        if (readOnly)
            return
        var pos = positionAt(x, y)
        if (!(selectionStart !== selectionEnd && pos >= selectionStart && pos < selectionEnd)) {
            cursorPosition = pos
            selectWord()
        }
        spellMenu.word = selectedText
        spellMenu.correct = typeof spellCheckHelper === "undefined" || !spellCheckHelper
                            || spellCheckHelper.checkSpelling(spellMenu.word)
        spellMenu.popup(root, x, y)
    }
    // Only plain text comes in (emoji as images), and no more than a
    // message may hold; an image goes to the file share as a dropped file.
    function paste() {
        if (readOnly || typeof clipboard === "undefined" || !clipboard)
            return
        if (environmentMgr && clipboard.clipboardSize() > environmentMgr.maxMessageSize) {
            boxRequested(qsTr("The message you are trying to paste is too large to send"))
            return
        }
        if (clipboard.hasImage) {
            clipboard.pasteClipboardImage()
            return
        }
        if (selectionStart !== selectionEnd) {
            var start = selectionStart
            remove(selectionStart, selectionEnd)
            cursorPosition = start
        }
        var text = clipboard.text()
        var at = cursorPosition
        var before = length
        if (typeof emj !== "undefined" && emj)
            handler.insertDString(emj.createDString(text))
        else
            handler.insertPlainText(text)
        cursorPosition = Math.min(length, at + (length - before))
    }
    // Emoji go out as their characters.
    function copySelection(cut) {
        if (selectionStart === selectionEnd || typeof clipboard === "undefined" || !clipboard)
            return
        clipboard.setText(handler.copyMessageInputText())
        if (cut && !readOnly)
            remove(selectionStart, selectionEnd)
    }

    // The selected word gives way to the text, which the highlighter
    // then looks at afresh.
    function replaceSelectedWord(text) {
        var start = selectionStart
        remove(selectionStart, selectionEnd)
        cursorPosition = start
        handler.insertPlainText(text)
        cursorPosition = start + text.length
    }
    SpellCheckMenu {
        id: spellMenu
        onSuggestionPicked: function (text) { root.replaceSelectedWord(text) }
        onAddPicked: {
            spellCheckHelper.addToCustomDictionary(word)
            root.replaceSelectedWord(word)
        }
    }
    onTextChanged: {
        if (!readOnly && convoActivator)
            convoActivator.storeCurrentDocumentAsDString()
        updateMention()
        updateShortcode()
    }
    onCursorPositionChanged: {
        updateMention()
        updateShortcode()
        // Moved by the pointer (not by a typed key): the word has ended.
        if (!root.typing && typeof spellCheckHelper !== "undefined" && spellCheckHelper)
            spellCheckHelper.setUserTyping(false)
    }

    Keys.onUpPressed: function (event) {
        if (mentioning) mentionPopup.moveSelection(-1)
        else if (shortcoding) shortcodePopup.moveSelection(-1)
        else event.accepted = false
    }
    Keys.onDownPressed: function (event) {
        if (mentioning) mentionPopup.moveSelection(1)
        else if (shortcoding) shortcodePopup.moveSelection(1)
        else event.accepted = false
    }
    Keys.onEscapePressed: function (event) {
        if (mentionPopup && mentionPopup.opened) mentionPopup.close()
        else event.accepted = false
    }

    Keys.onReturnPressed: function (event) { root.onReturn(event) }
    Keys.onEnterPressed: function (event) { root.onReturn(event) }
    function onReturn(event) {
        if (mentioning) {
            event.accepted = true
            insertMention()
            return
        }
        if (shortcoding) {
            event.accepted = true
            insertShortcodeEmoji()
            return
        }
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
        function onDraftCleared() {
            root.clear()
            handler.clearUndoRedo()
        }
    }
    Connections {
        target: root.mentionPopup
        function onPicked() { root.insertMention(); root.forceActiveFocus() }
    }
    Connections {
        target: root.shortcodePopup
        function onPicked() { root.insertShortcodeEmoji(); root.forceActiveFocus() }
    }
}
