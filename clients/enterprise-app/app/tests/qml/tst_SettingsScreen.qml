import QtQuick 2.15
import QtTest 1.15
import "../../qml/Settings"

// The settings screen writes the preferences it shows, and goes back.
TestCase {
    id: testCase
    name: "SettingsScreen"
    width: 900
    height: 600
    when: windowShown
    visible: true

    QtObject { id: fakeContract }
    Component {
        id: screenComponent
        SettingsScreen { anchors.fill: parent; contract: fakeContract }
    }
    SignalSpy { id: backSpy; signalName: "back" }

    function makeScreen() {
        var screen = createTemporaryObject(screenComponent, testCase)
        backSpy.target = screen
        backSpy.clear()
        waitForRendering(screen)
        return screen
    }

    function test_switchesWriteTheirPreference_data() {
        return [
            {tag: "drafts", name: "saveDraftsSwitch", property: "saveDraftMessage"},
            {tag: "unlock", name: "autoUnlockSwitch", property: "isAutoUnlockMessages"},
            {tag: "sections", name: "dmSectionSwitch", property: "dmConvoList"},
        ]
    }
    function test_switchesWriteTheirPreference(data) {
        var screen = makeScreen()
        var control = findChild(screen, data.name)
        var before = zemvoSettings[data.property]
        compare(control.checked, before)
        mouseClick(control)
        compare(zemvoSettings[data.property], !before)
        mouseClick(control)
        compare(zemvoSettings[data.property], before)
    }

    function test_sortingIsOneChoice() {
        var screen = makeScreen()
        mouseClick(findChild(screen, "sortByName"))
        compare(zemvoSettings.convoSorting, "alpha")
        verify(!findChild(screen, "sortByTime").checked)
        mouseClick(findChild(screen, "sortByTime"))
        compare(zemvoSettings.convoSorting, "time")
    }

    function test_backAndEscapeLeave() {
        var screen = makeScreen()
        mouseClick(findChild(screen, "settingsBack"))
        compare(backSpy.count, 1)
        screen.forceActiveFocus()
        keyClick(Qt.Key_Escape)
        compare(backSpy.count, 2)
    }
}
