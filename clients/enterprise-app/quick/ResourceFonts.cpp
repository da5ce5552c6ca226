/*
 * Loads a folder's font files, remembers the family of the regular face and sets it on the
 * application's font. QGuiApplication must exist first.
 */
#include "ResourceFonts.h"

#include "ZemvoQuickLog.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>

QString ResourceFonts::install(const QString &folder)
{
    QString family;
    const QDir dir(folder);
    const QStringList files = dir.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        const int id = QFontDatabase::addApplicationFont(dir.filePath(file));
        // A negative id means the font was refused; such a file is skipped and the others still
        // load.
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            qCWarning(lcQuick).noquote() << "FONTS: cannot read" << file;
            continue;
        }
        if (file == QLatin1String(kRegularFace))
            family = families.constFirst();
    }
    if (family.isEmpty()) {
        qCWarning(lcQuick).noquote() << "FONTS: no regular face in" << folder << "; the system's font stays";
        return family;
    }
    // Starts from the current font so that its size and other attributes stay and only the family
    // changes.
    QFont font = QGuiApplication::font();
    font.setFamily(family);
    QGuiApplication::setFont(font);
    qCDebug(lcQuick).noquote() << "FONTS: the window's font is" << family;
    return family;
}
