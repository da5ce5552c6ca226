#pragma once

#include <QString>

// One short code of the emoji data: as read, its sort form ("_" as a
// space, so a whole word sorts before the longer codes that begin with
// it) and the emoji name it stands for.
struct EmojiShortcodeItem {
    QString shortcode;
    QString shortcodeSort;
    QString unicode;
};
