import QtQuick 2.15
import QtTest 1.15
import "../../qml/Conversation"

// The new-device greeting grows with its text up to its maximum height,
// then scrolls; its text keeps one width either way, so the height that
// follows the text cannot feed back into it.
TestCase {
    id: testCase
    name: "NewDeviceBanner"
    width: 600
    height: 600
    when: windowShown
    visible: true

    Component {
        id: bannerComponent
        NewDeviceBanner { width: 520 }
    }

    function test_growsThenScrolls() {
        var banner = createTemporaryObject(bannerComponent, testCase)
        var scroller = findChild(banner, "newDeviceScroll")
        var full = scroller.contentHeight
        verify(full > 0)
        verify(!scroller.interactive)
        compare(banner.height, scroller.contentHeight + scroller.anchors.margins * 2)

        banner.maximumHeight = full / 2
        compare(banner.height, full / 2)
        verify(scroller.interactive)
        compare(scroller.contentHeight, full) // the text did not rewrap

        banner.maximumHeight = Number.POSITIVE_INFINITY
        verify(!scroller.interactive)
        compare(scroller.contentHeight, full)
    }
}
