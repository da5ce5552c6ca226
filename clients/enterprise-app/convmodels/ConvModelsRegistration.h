#pragma once

// Registers the QML types of the conversation models in the module
// "zemvoapp.interfaces" 1.0 (all uncreatable) and the meta-types their
// values travel as. The front controller's registration step calls it
// once, before the main QML file loads.
void registerConvModelsQmlTypes();
