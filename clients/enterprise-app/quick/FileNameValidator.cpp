/*
 * Accepts names of 1 to 255 UTF-16 units without forbidden characters.
 */
#include "FileNameValidator.h"

namespace {
constexpr int kMaxNameLength = 255;
const QString kForbidden = QStringLiteral("<>:;,?\"*/|\\");
} // namespace

bool FileNameValidator::validateFileName(QString filename) const
{
    if (filename.isEmpty() || filename.size() > kMaxNameLength)
        return false;
    for (const QChar c : filename) {
        if (kForbidden.contains(c))
            return false;
        const ushort u = c.unicode();
        // Refuses the Unicode line and paragraph separators; surrogate pairs lie below 0xFFF9 and
        // pass.
        if (u == 0x2028 || u == 0x2029 || u >= 0xFFF9)
            return false;
    }
    return true;
}
