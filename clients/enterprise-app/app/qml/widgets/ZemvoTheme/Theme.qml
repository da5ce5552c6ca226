pragma Singleton
import QtQuick 2.15

// The one place that reads the edition's colours and the screen scale.
// Screens write Theme.px(16) for sizes and Theme.pt(14) for point sizes.
QtObject {
    readonly property var palette: typeof branding !== "undefined" && branding ? branding : null
    readonly property real scale: typeof screenRM !== "undefined" && screenRM ? screenRM.scale : 1.0
    readonly property real fontScale: typeof screenRM !== "undefined" && screenRM ? screenRM.fontScale : 0.75
    readonly property real imageScale: typeof screenRM !== "undefined" && screenRM ? screenRM.imageScale : 1.0
    property bool animations: true

    function px(v) { return Math.round(v * scale) }
    function pt(v) { return v * fontScale }
    // One of the edition's icons (its key in the branding images) from the
    // standard icon provider, painted in the colour, in the file for the
    // screen's whole scale ("@2x" on a 150% screen).
    function icon(key, colour) {
        var name = palette && palette["images_" + key] ? palette["images_" + key] : key
        return "image://standardiconprovider/" + name + ":" + colour + ":"
                + Math.max(1, Math.ceil(imageScale * scale))
    }
    function color(name, fallback) {
        var value = palette ? palette[name] : ""
        return value && value.length > 0 ? value : fallback
    }

    readonly property color textPrimary: color("palette_gbl_p3", "#3b3b3b")
    readonly property color textSecondary: color("palette_gbl_p4", "#6c6c6c")
    readonly property color textDisabled: color("palette_gbl_p5", "#9a9a9a")
    readonly property color divider: color("palette_gbl_p6", "#cdcdcd")
    readonly property color fill: color("palette_gbl_p7", "#e6e6e6")
    readonly property color sunken: color("palette_snv_p8", "#f4f4f4")
    readonly property color base: color("palette_gbl_p2", "#ffffff")
    readonly property color ink: color("palette_gbl_p1", "#000000")
    readonly property color accent: color("palette_gbl_s1", "#f39200")
    readonly property color accentDark: color("palette_gbl_s2", "#ba6400")
    readonly property color danger: color("palette_gbl_u1", "#d0021b")
    readonly property color tint: color("palette_cht_u3", "#fff5e6")
    readonly property color tintStrong: color("palette_snv_u4", "#ffebcc")
    readonly property color link: palette && palette.palette_url ? palette.palette_url : "#007aff"
    readonly property color signInBackground: color("palette_rgs_p8", "#f4f4f4")

    // Point sizes at 96 DPI (section 3.3 of the window's design).
    readonly property real caption: 11.8
    readonly property real small: 12
    readonly property real body: 14
    readonly property real subtitle: 15.8
    readonly property real title: 19.6
    readonly property real display: 24
}
