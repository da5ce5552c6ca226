#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QStringList>

// Process-wide constants the client reads. Each accessor builds its value on
// first use from a literal; nothing here depends on the command line, the
// settings, the environment or the file system.
namespace ZemvoConstants {

inline constexpr char apiVersionPath[] = "/117/src";
inline constexpr char defaultDirectoryURL[] = "";
inline constexpr char deepLinkScheme[] = "zemvoent";
inline constexpr char productDomainSuffix[] = "@zemvo";
inline constexpr char objectStorageDomain[] = "s3.amazonaws.com";

inline constexpr char qrcPrefix[] = "qrc:/";
QString callGridQmlUrl();
QString floatingScreenShareControlsQmlUrl();
QString mainQmlUrl();

// Text markers of the message editor.
inline constexpr char blockQuoteMarker[] = "```";
inline constexpr char boldMarker[] = "*";
inline constexpr char codeMarker[] = "`";
inline constexpr char italicMarker[] = "_";
inline constexpr char strikeMarker[] = "~";

// Web links (http or https) and secure links (https only).
const QString &linkPattern();
const QString &secureLinkPattern();
const QString &userNameRule();

// Keys of the self-provisioning JSON answers.
const QStringList &selfProvisioningKeys();

// User agents of link-preview page fetches.
const QString &linkPreviewUserAgent();
const QString &linkPreviewFallbackUserAgent();

} // namespace ZemvoConstants
