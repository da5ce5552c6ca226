#pragma once

#include <QString>

// The program's own fonts. Every font file in the resources' "/fonts"
// folder joins the application's font database at start-up, and the family
// of the regular face becomes the application's font, so that the window
// reads the same on every system, whatever fonts it has or lacks.
class ResourceFonts
{
public:
    static constexpr const char *kRegularFace = "DejaVuSans.ttf";

    // Adds the folder's fonts; returns the family now the application's
    // font, or an empty string (and the font left as it was) when the
    // regular face is missing or unreadable.
    static QString install(const QString &folder = QStringLiteral(":/fonts"));
};
