#pragma once

class QQmlEngine;

// The native types QML uses, each under its module, version 1.0, and the
// standard icon provider. Uncreatable types fail in QML with the reason
// text of their registration.
namespace ZemvoQmlTypes {

// Before the application object exists: the "test" module's
// AbstractItemModel.
void registerStartupTypes();
// The front controller's registrations and its icon provider (the engine
// takes the provider over). The type registrations happen once per process.
void registerTypes(QQmlEngine *engine);

inline constexpr const char *kNotInstantiable = "This type is not instantiable";
inline constexpr const char *kEnumType = "Not creatable as it is an enum type";

} // namespace ZemvoQmlTypes
