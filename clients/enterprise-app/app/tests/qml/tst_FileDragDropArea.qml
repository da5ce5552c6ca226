import QtQuick 2.15
import QtTest 1.15
import "../../qml/Composer"

// The drop area over the conversation: which drops it takes, its blockers,
// and the URLs it hands to the window.
TestCase {
    id: testCase
    name: "FileDragDropArea"
    width: 400
    height: 300
    when: windowShown
    visible: true

    QtObject {
        id: fakeContract
        property var dropped: []
        function fileDropped(urls) { dropped = dropped.concat([urls]) }
    }
    Component {
        id: areaComponent
        FileDragDropArea { width: 400; height: 300; contract: fakeContract }
    }

    function test_whenItAccepts_data() {
        return [
            {tag: "online with files", online: true, files: true, blocker: "", accepts: true},
            {tag: "offline", online: false, files: true, blocker: "", accepts: false},
            {tag: "no files on the network", online: true, files: false, blocker: "", accepts: false},
            {tag: "blocked by a screen", online: true, files: true, blocker: "shareDialog", accepts: false},
        ]
    }
    function test_whenItAccepts(data) {
        zemvoSettings.fileTransfer = true
        zemvoDashboardData.slotOnlineFlag(data.online)
        environmentMgr.filesEnabled = data.files
        var area = createTemporaryObject(areaComponent, testCase)
        if (data.blocker.length > 0)
            area.addBlocker(data.blocker)
        compare(area.accepting, data.accepts)
        verify(area.enabled)
        if (data.blocker.length > 0) {
            area.removeBlocker(data.blocker)
            verify(area.accepting)
        }
    }

    function test_offWithoutTheFileTransferPreference() {
        zemvoSettings.fileTransfer = false
        var area = createTemporaryObject(areaComponent, testCase)
        verify(!area.enabled)
        zemvoSettings.fileTransfer = true
        verify(area.enabled)
    }
}
