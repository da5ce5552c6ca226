#include "ZemvoControlCommands.h"

#include "ZemvoControlContent.h"

namespace {

// The one command without a control message of its own.
constexpr int kGetContext = 5;

QString getContextText()
{
    return QStringLiteral("getcontext");
}

} // namespace

int ZemvoControlCommands::controlCommandCode(const QString &text)
{
    if (text.isEmpty())
        return 0;
    if (text == getContextText())
        return kGetContext;
    return ZemvoControlContent::kindForText(text);
}

QString ZemvoControlCommands::controlCommandName(int code)
{
    // The control content has no row for kind 5, so it is unknown there too.
    return ZemvoControlContent::kindText(code);
}

QString ZemvoControlCommands::controlMessageTypeName(int type)
{
    return ZemvoControlContent::kindText(ZemvoControlContent::kindForMessageType(type));
}
