import QtQuick 2.15
import QtTest 1.15
import "../../qml/Settings"

// The settings screen writes the preferences it shows, goes back, and
// reaches the support tools through the window's signals.
TestCase {
    id: testCase
    name: "SettingsScreen"
    width: 900
    height: 600
    when: windowShown
    visible: true

    QtObject {
        id: fakeContract
        signal openSourceClicked()
        signal sigArchiveLogs(string archiveName)
        signal sigClearLogs()
    }
    SignalSpy { id: openSourceSpy; target: fakeContract; signalName: "openSourceClicked" }
    SignalSpy { id: archiveSpy; target: fakeContract; signalName: "sigArchiveLogs" }
    SignalSpy { id: clearSpy; target: fakeContract; signalName: "sigClearLogs" }
    Component {
        id: screenComponent
        SettingsScreen { anchors.fill: parent; contract: fakeContract }
    }
    Component {
        id: narrowComponent
        SettingsScreen { width: 390; height: 600; contract: fakeContract }
    }
    SignalSpy { id: backSpy; signalName: "back" }

    function makeScreen() {
        var screen = createTemporaryObject(screenComponent, testCase)
        backSpy.target = screen
        backSpy.clear()
        waitForRendering(screen)
        return screen
    }

    // In a pane as narrow as the window's right side at twice the scale,
    // each switch's text still fits its words whole (no word runs past
    // its line or into the switch).
    function test_narrowPaneKeepsWordsWhole() {
        var screen = createTemporaryObject(narrowComponent, testCase)
        waitForRendering(screen)
        for (var name of ["saveDraftsSwitch", "autoUnlockSwitch", "dmSectionSwitch"]) {
            var row = findChild(screen, name).parent
            var texts = row.children[0].children
            for (var i = 0; i < texts.length; ++i) {
                if (texts[i].visible)
                    verify(texts[i].contentWidth <= texts[i].width + 0.5,
                           name + ": " + texts[i].text + " " + texts[i].contentWidth + " > " + texts[i].width)
            }
        }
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

    function test_openSourceNotices() {
        var screen = makeScreen()
        screen.page = 1
        waitForRendering(screen)
        openSourceSpy.clear()
        mouseClick(findChild(screen, "openSourceButton"))
        compare(openSourceSpy.count, 1)
    }

    // Saving goes to the default archive; clearing keeps both buttons off
    // and the indicator running until the dashboard says it is done.
    function test_logs() {
        var screen = makeScreen()
        screen.page = 2
        waitForRendering(screen)
        archiveSpy.clear()
        clearSpy.clear()
        var save = findChild(screen, "saveLogsButton")
        var clear = findChild(screen, "clearLogsButton")
        var status = findChild(screen, "logsStatus")
        mouseClick(save)
        compare(archiveSpy.count, 1)
        compare(archiveSpy.signalArguments[0][0], "")
        verify(!status.visible)
        zemvoDashboardData.logsOperationComplete()
        compare(status.text, zemvoDashboardData.logsOperationText)
        mouseClick(clear)
        compare(clearSpy.count, 1)
        verify(!save.enabled && !clear.enabled)
        verify(findChild(screen, "logsBusy").running)
        zemvoDashboardData.logsOperationComplete()
        verify(save.enabled && clear.enabled)
        verify(!findChild(screen, "logsBusy").running)
        compare(status.text, zemvoDashboardData.logsOperationText)
    }

    function callingPage() {
        var screen = makeScreen()
        screen.page = 4
        tryVerify(function () { return findChild(screen, "callSettingsPage") !== null })
        waitForRendering(screen)
        return findChild(screen, "callSettingsPage")
    }

    // The calling page's switches write their preferences; the tone when a
    // participant leaves is off until the user turns it on.
    function test_callingSwitchesWriteTheirPreference_data() {
        return [
            {tag: "leave tone", name: "participantLeaveSoundSwitch", property: "participantLeaveSound",
             stored: "participantLeaveSound"},
            {tag: "tcp", name: "tcpCallingSwitch", property: "isTcpCalling"},
        ]
    }
    function test_callingSwitchesWriteTheirPreference(data) {
        var page = callingPage()
        var control = findChild(page, data.name)
        var before = zemvoSettings[data.property]
        compare(control.checked, before)
        mouseClick(control)
        compare(zemvoSettings[data.property], !before)
        if (data.stored)
            compare(String(testFiles.preference(data.stored)), String(!before))
        mouseClick(control)
        compare(zemvoSettings[data.property], before)
    }

    // During a call TCP calling cannot change and says so; the leave tone
    // still can. HD video is not offered in this edition.
    function test_callingDuringACall() {
        var page = callingPage()
        verify(!findChild(page, "hdCalling").visible)
        var tcp = findChild(page, "tcpCalling")
        var before = zemvoSettings.isTcpCalling
        zemvoDashboardData.inCall = true
        verify(!tcp.enabled)
        compare(tcp.detail, "Always use TCP for calls.  Note: This may not be changed during a call.")
        mouseClick(findChild(page, "tcpCallingSwitch"))
        compare(zemvoSettings.isTcpCalling, before)
        verify(findChild(page, "participantLeaveSound").enabled)
        zemvoDashboardData.inCall = false
        verify(tcp.enabled)
        compare(tcp.detail, "Always use TCP for calls.")
    }
}
