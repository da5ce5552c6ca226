/*
 * QML pushes state in through the properties, and the invokable methods then act on the document
 * with whatever positions were stored last. The cursor and selection therefore have to be current
 * before an insert or marker method is called. Positions are those of the text document, where an
 * emoji image takes one place however many characters its text has. The item and its document
 * belong to others and are held through guarded pointers, so both can turn null between two calls.
 */
#pragma once

// The editing and rendering side of a QML rich-text item's document. In
// the message entry it toggles the formatting markers around the
// selection, inserts display strings at the cursor, copies the selection
// back as plain text (emoji as their characters), counts positions and
// clears the undo history. In read-only places it renders `sourceText`
// with its markup, emoji and mentions, optionally cut to `maxLines` lines
// ending in an ellipsis. Setting `target` puts a MessageSyntaxHighlighter
// on the item's document, so the colour properties go before it.
// QML type "DocumentHandler" of "zemvoapp.widgets"; GUI thread.

#include "DString.h"

#include <QBrush>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTextDocument>

// Named only in reference parameters here, so the declaration is enough; code that calls
// highlighter() and uses the result needs the full header of MessageSyntaxHighlighter as well.
class QTextCursor;
class MessageSyntaxHighlighter;

class DocumentHandler : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(int cursorPosition READ cursorPosition WRITE setCursorPosition NOTIFY cursorPositionChanged)
    Q_PROPERTY(int selectionStart READ selectionStart WRITE setSelectionStart NOTIFY selectionStartChanged)
    Q_PROPERTY(int selectionEnd READ selectionEnd WRITE setSelectionEnd NOTIFY selectionEndChanged)
    Q_PROPERTY(DString sourceText READ sourceText WRITE setSourceText NOTIFY sourceTextChanged)
    Q_PROPERTY(bool blockquote READ blockquote NOTIFY blockquoteChanged)
    Q_PROPERTY(QString blockquoteFontColor READ blockquoteFontColor WRITE setBlockquoteFontColor NOTIFY blockquoteFontColorChanged)
    Q_PROPERTY(QString codeFontName READ codeFontName WRITE setCodeFontName NOTIFY codeFontNameChanged)
    Q_PROPERTY(QString codeFontForegroundColor READ codeFontForegroundColor WRITE setCodeFontForegroundColor NOTIFY codeFontForegroundColorChanged)
    Q_PROPERTY(QString codeFontBackgroundColor READ codeFontBackgroundColor WRITE setCodeFontBackgroundColor NOTIFY codeFontBackgroundColorChanged)
    Q_PROPERTY(int lineHeight READ lineHeight WRITE setLineHeight NOTIFY lineHeightChanged)
    Q_PROPERTY(int maxLines READ maxLines WRITE setMaxLines NOTIFY maxLinesChanged)
    Q_PROPERTY(QString spellingErrorColor READ spellingErrorColor WRITE setSpellingErrorColor NOTIFY spellingErrorColorChanged)
    Q_PROPERTY(QString linkColor READ linkColor WRITE setLinkColor NOTIFY linkColorChanged)
    Q_PROPERTY(QString termHighlight READ termHighlight WRITE setTermHighlight NOTIFY termHighlightChanged)
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY compactChanged)

public:
    // QML creates its elements without arguments, so the parent has to stay optional.
    explicit DocumentHandler(QObject *parent = nullptr);

    // Turns null by itself once the item is destroyed. That clearing emits no targetChanged, so
    // callers test the result each time instead of relying on the signal.
    QQuickItem *target() const { return m_target; }
    void setTarget(QQuickItem *target);
    int cursorPosition() const { return m_cursorPosition; }
    // Only records the number, with no range check against the document. A position stored before
    // the text got shorter can lie past its end, so it has to be checked before a text cursor is
    // set to it.
    void setCursorPosition(int position) { m_cursorPosition = position; }
    int selectionStart() const { return m_selectionStart; }
    void setSelectionStart(int position) { m_selectionStart = position; }
    int selectionEnd() const { return m_selectionEnd; }
    void setSelectionEnd(int position) { m_selectionEnd = position; }
    DString sourceText() const { return m_sourceText; }
    void setSourceText(const DString &text);
    // The property has no WRITE part: QML can read and bind to it, but the value is decided inside
    // this class.
    bool blockquote() const { return m_blockquote; }
    QString blockquoteFontColor() const { return m_blockquoteFontColor; }
    void setBlockquoteFontColor(const QString &color);
    QString codeFontName() const { return m_codeFontName; }
    void setCodeFontName(const QString &name);
    QString codeFontForegroundColor() const { return m_codeFontForegroundColor; }
    void setCodeFontForegroundColor(const QString &color);
    QString codeFontBackgroundColor() const { return m_codeFontBackgroundColor; }
    void setCodeFontBackgroundColor(const QString &color);
    int lineHeight() const { return m_lineHeight; }
    void setLineHeight(int percent);
    int maxLines() const { return m_maxLines; }
    void setMaxLines(int lines);
    QString spellingErrorColor() const { return m_spellingErrorColor; }
    // A highlighter takes this colour, the link colour and the search term in its constructor and
    // offers no setters for them. Storing a new value here therefore leaves a highlighter that is
    // already installed as it was.
    void setSpellingErrorColor(const QString &color) { m_spellingErrorColor = color; }
    QString linkColor() const { return m_linkColor; }
    void setLinkColor(const QString &color) { m_linkColor = color; }
    QString termHighlight() const { return m_termHighlight; }
    // An empty term marks nothing; otherwise the highlighter searches for it as literal text, so
    // punctuation in it has no special meaning.
    void setTermHighlight(const QString &term) { m_termHighlight = term; }
    bool compact() const { return m_compact; }
    void setCompact(bool compact);

    // Null until a document has been taken from a target, and null again once that document is
    // destroyed.
    QTextDocument *document() const { return m_document; }
    MessageSyntaxHighlighter *highlighter() const { return m_highlighter; }

    Q_INVOKABLE void insertPlainText(const QString &text);
    Q_INVOKABLE void insertDString(const DString &text);
    Q_INVOKABLE QString copyMessageInputText();
    Q_INVOKABLE void insertBoldMarkers();
    Q_INVOKABLE void insertItalicMarkers();
    Q_INVOKABLE void insertStrikeThoughMarkers();
    Q_INVOKABLE void insertCodeMarkers();
    Q_INVOKABLE void insertBlockQuoteMarkers();
    Q_INVOKABLE int length() const;
    Q_INVOKABLE void clearUndoRedo();

    // One part per document position: emoji images as emoji parts, block
    // breaks as line feeds.
    DString toDString() const;
    int visualLineCount() const;

public slots:
    void update();

signals:
    void targetChanged();
    void cursorPositionChanged();
    void selectionStartChanged();
    void selectionEndChanged();
    // The one signal here that no property names as its NOTIFY, so QML learns of it through a
    // handler and not through a binding.
    void textChanged();
    void sourceTextChanged();
    void blockquoteChanged();
    void blockquoteFontColorChanged();
    void codeFontNameChanged();
    void codeFontForegroundColorChanged();
    void codeFontBackgroundColorChanged();
    void lineHeightChanged();
    void maxLinesChanged();
    void spellingErrorColorChanged();
    void linkColorChanged();
    void termHighlightChanged();
    void compactChanged();

private:
    void followWidth();
    bool hasUsableCursor() const;
    void toggleMarkers(const QString &marker);
    // start and end count parts, which match document positions because toDString gives one part
    // for each. With a letter, an emoji and a letter, the second letter is at 2 in both, even if
    // the emoji's own text is several characters long.
    bool removeMarkers(const DString &parts, const QString &marker, int start, int end);
    void addMarkers(const DString &parts, const QString &marker, int start, int end);
    void selectOnTarget(int start, int end);
    // Sees one part at a time, so whatever has to last from an opening marker to its closing one
    // is kept in members, not in local variables.
    void applyMarker(QTextCursor &cursor, const DStringPart &part);
    void limitLines(QTextCursor &cursor);

    QPointer<QQuickItem> m_target;
    QPointer<QTextDocument> m_document;
    // A plain pointer, since the highlighter is a child of the document and is deleted with it. It
    // may be used only while m_document is not null.
    MessageSyntaxHighlighter *m_highlighter = nullptr;
    // -1 is no document position, so it tells "never set" apart from 0, the start of the text.
    int m_cursorPosition = -1;
    // Equal start and end mean that nothing is selected, which is the state at the beginning.
    int m_selectionStart = 0;
    int m_selectionEnd = 0;
    QFont m_savedFont;
    QBrush m_savedForeground;
    QBrush m_savedBackground;
    DString m_sourceText;
    bool m_blockquote = false;
    QString m_blockquoteFontColor;
    // The colour as text formats take it, next to the string the property returns. The two have to
    // change together, as do the code colours and their brushes below.
    QBrush m_blockquoteBrush;
    int m_renderCount = 0;
    bool m_pendingBlockBreak = false;
    QString m_codeFontName;
    QString m_codeFontForegroundColor;
    QBrush m_codeForegroundBrush;
    QString m_codeFontBackgroundColor;
    QBrush m_codeBackgroundBrush;
    // A percentage, as the setter's parameter says: 100 is the normal height and 150 would be half
    // as much again.
    int m_lineHeight = 100;
    QString m_linkColor;
    QString m_spellingErrorColor;
    QString m_termHighlight;
    bool m_compact = false;
    int m_maxLines = 0;
    // Kept so that the link to one item's width can be cut when another takes its place. A
    // default-made handle is not connected, and disconnecting it does no harm.
    QMetaObject::Connection m_widthConnection;
};
