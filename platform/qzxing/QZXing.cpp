/*
 * Makes QRCodeImage creatable from QML, under the module name and version given by the class's own
 * constants.
 */
#include "QZXing.h"

#include "QRCodeImage.h"

#include <QtQml>

void QZXing::registerQMLTypes()
{
    qmlRegisterType<QRCodeImage>(moduleName, majorVersion, minorVersion, "QRCodeImage");
}
