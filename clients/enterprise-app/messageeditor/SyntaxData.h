#pragma once

#include <QList>
#include <QString>
#include <QTextBlockUserData>

// One link, e-mail address or number found in a block: where it is (offset
// within the block) and what it points at ("mailto:" + the address for an
// e-mail address, the matched text otherwise).
struct SyntaxSpan {
    int start = 0;
    int length = 0;
    QString target;
};

// What the message highlighter leaves on each block, in text order, so the
// view can find the link or number under the pointer.
class SyntaxData : public QTextBlockUserData
{
public:
    QList<SyntaxSpan> links;
    QList<SyntaxSpan> numbers;
};
