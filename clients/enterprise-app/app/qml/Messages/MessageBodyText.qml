import QtQuick 2.15
import QtQml 2.15
import zemvoapp.widgets 1.0
import ZemvoTheme 1.0

// A message's text in its bubble: a read-only text item whose document the
// document handler renders from the message's own text (its characters as
// plain text, emoji as our images, the markup's styles), so nothing in a
// message is ever read as rich text. The highlighter colours links,
// addresses and mentions; a link opens only when it is clicked.
// A text that is nothing but characters comes as `plainCharacters` too and
// is laid out as plain text, with no document, parse or highlighter.
Item {
    id: root

    // The message text as it came (plain).
    property string plainText: ""
    // The shown characters when the models found nothing to render in the
    // text (see MessageLeadText); empty for the rich rendering.
    property string plainCharacters: ""
    readonly property bool plain: plainCharacters.length > 0
    property int maxLines: 0
    readonly property bool helped: typeof messageFormatHelper !== "undefined" && !!messageFormatHelper
    readonly property alias textDocument: edit.textDocument

    signal linkClicked(string link)

    implicitWidth: plain ? plainItem.implicitWidth : edit.implicitWidth
    implicitHeight: plain ? plainItem.implicitHeight : edit.implicitHeight

    Text {
        id: plainItem
        objectName: "messageBodyPlainText"
        visible: root.plain
        width: root.width
        text: root.plainCharacters
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        // A document spaces its lines by the font's line spacing, a text
        // item by its height, which the leading of some fonts (a negative
        // one) tells apart: the same lines as the rich rendering's.
        lineHeightMode: Text.FixedHeight
        lineHeight: lineMetrics.lineSpacing
        bottomPadding: Math.max(0, lineMetrics.height - lineMetrics.lineSpacing)
        color: Theme.textPrimary
        font.pointSize: Theme.pt(Theme.body)
        FontMetrics {
            id: lineMetrics
            font: plainItem.font
        }
    }

    TextEdit {
        id: edit
        objectName: "messageBodyText"
        visible: !root.plain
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
    // A plain row leaves the document as it was: hidden, and made again
    // once the row shows a rich text.
    Binding {
        target: handler
        property: "sourceText"
        when: root.helped && !root.plain
        // Evaluated even while `when` is false: a plain row asks for no parse.
        value: root.helped ? messageFormatHelper.messageSource(root.plain ? "" : root.plainText) : null
        restoreMode: Binding.RestoreNone
    }

    Component.onCompleted: {
        if (root.helped)
            messageFormatHelper.attachSyntaxHighlighter(edit.textDocument, Theme.link, "")
        handler.target = edit
        handler.update()
    }

    function linkAt(x, y) {
        return root.helped && !root.plain ? messageFormatHelper.linkAt(edit.textDocument, edit.positionAt(x, y)) : ""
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
