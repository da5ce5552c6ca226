#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

// The store's log category; lines reach the runtime's logger through Qt's
// message handler like every other line.
Q_DECLARE_LOGGING_CATEGORY(lcStore)

namespace ZemvoCore {

// What a log line shows of a message key: the first eight hex digits of
// its SHA-256, enough to match two lines, never the key.
QString keyLogDigest(const QByteArray &key);

} // namespace ZemvoCore
