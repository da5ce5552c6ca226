import QtQuick 2.15
import QtQml 2.15
import zemvoapp.widgets 1.0
import ZemvoTheme 1.0

// A message's text in its bubble: a read-only text item whose document the
// document handler renders from the message's own text (its characters as
// plain text, emoji as our images, the markup's styles), so nothing in a
// message is ever read as rich text. The highlighter colours links,
// addresses and mentions; a link opens only when it is clicked.
Item {
    id: root

    // The message text as it came (plain).
    property string plainText: ""
    property int maxLines: 0
    readonly property bool helped: typeof messageFormatHelper !== "undefined" && !!messageFormatHelper
    readonly property alias textDocument: edit.textDocument

    signal linkClicked(string link)

    implicitWidth: edit.implicitWidth
    implicitHeight: edit.implicitHeight

    TextEdit {
        id: edit
        objectName: "messageBodyText"
        width: root.width
        // The bubble's handlers and the ones below take the pointer.
        enabled: false
        readOnly: true
        activeFocusOnPress: false
        selectByMouse: false
        textFormat: TextEdit.RichText
        wrapMode: TextEdit.Wrap
        color: Theme.textPrimary
        font.pointSize: Theme.pt(Theme.body)
    }

    DocumentHandler {
        id: handler
        maxLines: root.maxLines
        codeFontName: "monospace"
        codeFontForegroundColor: Theme.textPrimary
        codeFontBackgroundColor: Theme.fill
        blockquoteFontColor: Theme.textPrimary
    }
    Binding {
        target: handler
        property: "sourceText"
        when: root.helped
        value: root.helped ? messageFormatHelper.messageSource(root.plainText) : null
        restoreMode: Binding.RestoreNone
    }

    Component.onCompleted: {
        if (root.helped)
            messageFormatHelper.attachSyntaxHighlighter(edit.textDocument, Theme.link, "")
        handler.target = edit
        handler.update()
    }

    function linkAt(x, y) {
        return root.helped ? messageFormatHelper.linkAt(edit.textDocument, edit.positionAt(x, y)) : ""
    }

    HoverHandler {
        id: hover
        cursorShape: hover.hovered && root.linkAt(hover.point.position.x, hover.point.position.y) !== ""
                     ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
    TapHandler {
        acceptedButtons: Qt.LeftButton
        onTapped: function (point) {
            var link = root.linkAt(point.position.x, point.position.y)
            if (link !== "")
                root.linkClicked(link)
        }
    }
}
