#pragma once

#include "DString.h"

#include <QList>
#include <QString>
#include <QStringList>

// A draft turned into the text a message is sent with: leading blanks
// dropped, plain runs merged, whole-word emoticons replaced by emoji. Each
// mention's positions are counted on that text, so they point at its "@"
// and name whatever the characters before them became.
class OutgoingText
{
public:
    struct Mention
    {
        QString userId; // empty for a mention of everyone
        bool isAll = false;
        int start = 0;
        int end = 0;
    };

    // Edits the draft in place (blanks, merge, emoticons), as it is sent.
    explicit OutgoingText(DString &draft);

    const QString &text() const { return m_text; }
    const QList<Mention> &mentions() const { return m_mentions; }
    // The names of the emoji in the text, in order.
    const QStringList &emoji() const { return m_emoji; }

private:
    static void dropLeadingBlanks(DString &draft);

    QString m_text;
    QList<Mention> m_mentions;
    QStringList m_emoji;
};
