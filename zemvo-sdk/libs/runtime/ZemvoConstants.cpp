#include "ZemvoConstants.h"

namespace ZemvoConstants {

QString callGridQmlUrl() { return QLatin1String(qrcPrefix) + QLatin1String("qml/Calling/CallGrid.qml"); }
QString floatingScreenShareControlsQmlUrl()
{
    return QLatin1String(qrcPrefix) + QLatin1String("qml/Calling/FloatingScreenShareControls.qml");
}
QString mainQmlUrl() { return QLatin1String(qrcPrefix) + QLatin1String("main.qml"); }

// The non-ASCII range ends are U+2027, U+2030 and U+2713.
const QString &linkPattern()
{
    static const QString pattern = QString::fromUtf8(
        R"(https?:\/\/[a-zA-Z0-9+=!-+\/-‧‰-✓\-,.]*[a-zA-Z0-9+=!-+\/-‧‰-✓\-])");
    return pattern;
}

const QString &secureLinkPattern()
{
    static const QString pattern = QString::fromUtf8(
        R"(https:\/\/[a-zA-Z0-9+=!-+\/-‧‰-✓\-,.]*[a-zA-Z0-9+=!-+\/-‧‰-✓\-])");
    return pattern;
}

const QString &userNameRule()
{
    static const QString rule =
        QStringLiteral(R"(^[\p{L}\p{M}\p{N}][\p{L}\p{M}\p{N}\.\-_]{0,126}[\p{L}\p{M}\p{N}]$)");
    return rule;
}

const QStringList &selfProvisioningKeys()
{
    static const QStringList keys{"cell",    "cell_auth", "canChangePassword", "company_id", "email",
                                  "icode",   "need_migration", "next_step", "product",   "regtoken",
                                  "salt",    "step",      "transaction_id",    "username"};
    return keys;
}

const QString &linkPreviewUserAgent()
{
    static const QString agent = QStringLiteral("facebookexternalhit/1.1");
    return agent;
}

const QString &linkPreviewFallbackUserAgent()
{
    static const QString agent = QStringLiteral(
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_11_1) AppleWebKit/601.2.4 (KHTML, like Gecko) Version/9.0.1 "
        "Safari/601.2.4 facebookexternalhit/1.1 Facebot Twitterbot/1.0");
    return agent;
}

} // namespace ZemvoConstants
