import QtQuick 2.15
import ZemvoTheme 1.0

// The edition's logo.
Image {
    width: Theme.px(128)
    height: Theme.px(128)
    fillMode: Image.PreserveAspectFit
    smooth: true
    mipmap: true
    source: "qrc:/products/ZemvoEnterprise/ZemvoEnterprise.png"
    sourceSize.width: width
    sourceSize.height: height
    Accessible.name: branding ? branding.copy_productName : ""
    Accessible.role: Accessible.Graphic
}
