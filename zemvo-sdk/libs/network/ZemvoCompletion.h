#pragma once

class QObject;

// Emits the object's most derived one-argument signalRequestCompleted (or
// signalJobCompleted) with the object itself. The worker uses it where it
// must complete a context without knowing the subclass. False when the class
// declares no such signal.
bool zemvoEmitCompletion(QObject *object, const char *signalName = "signalRequestCompleted");
