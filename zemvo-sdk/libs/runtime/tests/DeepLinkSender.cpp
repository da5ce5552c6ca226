// The second process of the deep-link test: hands its link to the instance
// listening on the given socket. Exit code 0 when the link was taken.

#include "ZemvoDeepLinkHandler.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QUrl link(QString::fromLocal8Bit(argv[2]), QUrl::TolerantMode);
    return ZemvoDeepLinkHandler::sendToRunningInstance(QString::fromLocal8Bit(argv[1]), link) ? 0 : 1;
}
