#pragma once

#include <QString>

// The QML files the front controller loads, all from the resources.
namespace ZemvoQmlUrls {

inline const QString kPrefix = QStringLiteral("qrc:/");
inline const QString kCallGrid = kPrefix + QStringLiteral("qml/Calling/CallGrid.qml");
inline const QString kFloatingScreenShareControls = kPrefix + QStringLiteral("qml/Calling/FloatingScreenShareControls.qml");
inline const QString kMainWindow = kPrefix + QStringLiteral("main.qml");

} // namespace ZemvoQmlUrls
