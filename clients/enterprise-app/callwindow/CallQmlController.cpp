/*
 * Constructs the hub with its connected flag still false; the signal bodies come from Qt's moc.
 */
#include "CallQmlController.h"

CallQmlController::CallQmlController(QObject *parent)
    : QObject(parent)
{
}
