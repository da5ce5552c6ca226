#pragma once

#include <QString>

#include <functional>

namespace ZemvoCore {

class ZemvoMessage;

// The display texts of stored messages that libraries above the store
// compute from a parsed body: the line of a room or group control message
// (conversation control) and of a call message (calling). The runtime
// installs them once at start; an unset source gives an empty text. The
// sources are called on whatever thread parses the body.
class ZemvoDerivedTexts
{
public:
    using Source = std::function<QString(ZemvoMessage *message)>;

    static void setControlText(Source source);
    static void setCallText(Source source);
    static QString controlText(ZemvoMessage *message);
    static QString callText(ZemvoMessage *message);
};

} // namespace ZemvoCore
