#pragma once

// The program's QR-code QML types, in the module "QZXing" 3.3:
//
//   import QZXing 3.3
//   QRCodeImage { content: "text to carry"; width: 200; height: 200 }
//
// main registers them once, before any QML engine exists.
class QZXing
{
public:
    static constexpr const char *moduleName = "QZXing";
    static constexpr int majorVersion = 3;
    static constexpr int minorVersion = 3;

    static void registerQMLTypes();
};
