#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

namespace ZemvoCore {

class ZemvoUser;

// What a user row shows: its sealed picture (kept in the row's
// userImageSec column, outside the row's fields), the names it is shown
// and mentioned under, the domain of its user ID, and its diagnostic dump.
class ZemvoUserProfile
{
public:
    ZemvoUserProfile() = delete;

    static QByteArray loadImage(const ZemvoUser &user);
    static bool updateImage(const ZemvoUser &user, const QByteArray &sealed);
    static QImage image(const ZemvoUser &user);
    static void setImage(ZemvoUser &user, const QImage *image);
    static bool clearImage(ZemvoUser &user);
    static QString profileCacheKey(ZemvoUser &user);
    static QString displayName(ZemvoUser &user, bool userIDFallback);
    static QString fullName(const ZemvoUser &user);
    static QString compactName(const ZemvoUser &user);
    static QStringList mentionNames(ZemvoUser &user);
    static QString userIDDomainOf(const QString &text);
    static void dump(ZemvoUser &user);
};

} // namespace ZemvoCore
