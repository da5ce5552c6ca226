#pragma once

#include <QString>

// Where a long message text is cut into the pieces the message list shows
// one by one. A row shows the first piece and offers the next on request,
// so that laying out one piece stays short however long the text is (a
// received text has no length limit). The stored text is never changed:
// the pieces only say how much of it is shown.
//
// A piece holds at most `pieceCharacters` UTF-16 code units and at most
// `pieceLines` lines. Its end falls between two graphemes (never inside a
// surrogate pair, an emoji sequence or a character with its combining
// marks), never inside a run of formatting markers such as a code fence,
// and, where the text allows, after a space. A piece that ends at a line
// break leaves the break out: the next piece starts on the next line.
// No state; any thread.
class DisplayTextCap
{
public:
    // The collapsed row and every further step of "show more".
    static constexpr int pieceCharacters = 4000;
    static constexpr int pieceLines = 60;
    // The conversation list's preview: one line is shown, the second only
    // tells the label that there is more.
    static constexpr int previewCharacters = 200;
    static constexpr int previewLines = 2;

    struct Cut {
        int end = 0;  // the piece is text[from, end)
        int next = 0; // where the following piece starts (text.size() when none)
    };

    // The piece of `text` that starts at `from` (0 <= from <= text.size()).
    static Cut piece(const QString &text, int from, int characters = pieceCharacters, int lines = pieceLines);

private:
    static int lineBreakLength(const QString &text, int at);
    static int graphemeStart(const QString &text, int at, int floor);
    static int outsideMarkerRun(const QString &text, int at, int floor);
    static int afterSpace(const QString &text, int at, int floor);
};
