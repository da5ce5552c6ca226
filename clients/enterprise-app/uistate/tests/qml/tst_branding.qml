import QtQuick 2.15
import QtTest 1.2

// QML reads the shipped theme through "branding" and follows a reload.
TestCase {
    id: testCase
    name: "BrandingBindings"

    Rectangle {
        id: accentBox
        color: branding.palette_gbl_s1
    }
    Text {
        id: linkText
        text: branding.links_devicesyncLearnMoreUrl
    }

    function cleanup() {
        branding.loadThemeFile(":/products/ZemvoEnterprise/defaulttheme.json")
    }

    function test_shippedColours() {
        compare(branding.palette_gbl_s1, "#f39200")
        compare(branding.palette_cal_p1, "#242424")
        compare(branding.palette.gbl.s1, "#f39200")
        compare(branding.palette.build.whiteLabelBuild, false)
        verify(Qt.colorEqual(accentBox.color, "#f39200"))
        compare(branding.images_logo, "qrc:///products/ZemvoEnterprise/logo-zemvo-ent.png")
        compare(branding.copy_productName, "Zemvo Enterprise")
    }

    // Keys the theme lacks read as empty strings; the bindings follow.
    function test_missingKeysFallBack() {
        branding.loadThemeFile(fixturesDir + "/missing-keys-theme.json")
        compare(branding.palette_gbl_p1, "#112233")
        compare(branding.palette_gbl_p2, "")
        compare(branding.palette_cal_p1, "")
        compare(linkText.text, "")
        compare(branding.copy_productName, "Zemvo Enterprise")
        compare(branding.palette.copy.productName, "A theme's own product name")
        branding.loadDefaultDarkTheme()
        verify(Qt.colorEqual(accentBox.color, "#f39200"))
        verify(linkText.text.length > 0)
    }

    function test_testThemeRebinds() {
        branding.loadDefaultLightTheme()
        verify(!Qt.colorEqual(accentBox.color, "#f39200"))
        compare(linkText.text, "")
    }
}
