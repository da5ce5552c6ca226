import QtQuick 2.15
import QtTest 1.15
import "../../qml/UserDetails"

// The user's own card: the devices the refresh reports (this one first,
// never suspendable), suspending another one after the confirmation, its
// failure, the busy state's limit, presence, the picture and leaving the
// network with the password.
TestCase {
    id: testCase
    name: "ProfileScreen"
    width: 900
    height: 700
    when: windowShown
    visible: true

    QtObject {
        id: fakeContract
        signal sigDeviceRefresh()
        signal sigDeviceSuspend(string appId)
        signal sigEnablePresence(bool flag)
        signal changeSelfProfilePic()
        signal sigLeaveNetwork(string password)
    }
    SignalSpy { id: refreshSpy; target: fakeContract; signalName: "sigDeviceRefresh" }
    SignalSpy { id: suspendSpy; target: fakeContract; signalName: "sigDeviceSuspend" }
    SignalSpy { id: presenceSpy; target: fakeContract; signalName: "sigEnablePresence" }
    SignalSpy { id: pictureSpy; target: fakeContract; signalName: "changeSelfProfilePic" }
    SignalSpy { id: leaveSpy; target: fakeContract; signalName: "sigLeaveNetwork" }
    Component {
        id: screenComponent
        ProfileScreen { anchors.fill: parent; contract: fakeContract }
    }

    function init() {
        for (var spy of [refreshSpy, suspendSpy, presenceSpy, pictureSpy, leaveSpy])
            spy.clear()
    }
    function cleanup() {
        environmentMgr.presenceAllowed = false
        environmentMgr.canLeaveNetwork = false
        zemvoDashboardData.joinedNetworkName = ""
    }
    function makeScreen() {
        var screen = createTemporaryObject(screenComponent, testCase)
        waitForRendering(screen)
        return screen
    }
    function rows(screen) {
        return findChild(screen, "devicesList").devices
    }

    function test_devicesAfterARefresh() {
        var screen = makeScreen()
        var list = findChild(screen, "devicesList")
        compare(refreshSpy.count, 1)
        verify(findChild(screen, "devicesBusy").visible)
        var mine = zemvoDashboardData.getAppID()
        zemvoDashboardData.deviceAdded("laptop", "Linux", "5678", "Mar 1")
        zemvoDashboardData.deviceAdded(mine, "Linux", "1234", "Today, 9:05 am")
        zemvoDashboardData.deviceAdded("laptop", "Linux", "5678", "Mar 2")
        compare(rows(screen).count, 2)
        compare(rows(screen).get(0).appId, mine)
        verify(rows(screen).get(0).mine)
        compare(rows(screen).get(1).lastLogin, "Mar 2")
        verify(!findChild(screen, "devicesBusy").visible)
        verify(!findChild(screen, "noOtherDevices").visible)
        list.refresh()
        compare(refreshSpy.count, 2)
        compare(rows(screen).count, 0)
    }

    function test_suspendAnotherDevice() {
        var screen = makeScreen()
        zemvoDashboardData.deviceAdded(zemvoDashboardData.getAppID(), "Linux", "1234", "Today")
        zemvoDashboardData.deviceAdded("laptop", "Linux", "5678", "Mar 1")
        waitForRendering(screen)
        verify(!findChild(screen, "suspend_" + zemvoDashboardData.getAppID()).visible)
        var button = findChild(screen, "suspend_laptop")
        mouseClick(button)
        var confirm = findChild(screen, "suspendConfirm")
        tryVerify(function () { return confirm.opened })
        confirm.reject()
        compare(suspendSpy.count, 0)
        mouseClick(button)
        tryVerify(function () { return confirm.opened })
        confirm.accept()
        compare(suspendSpy.count, 1)
        compare(suspendSpy.signalArguments[0][0], "laptop")
        zemvoDashboardData.deviceSuspended("laptop", "Linux 5678", false)
        compare(findChild(screen, "devicesError").text, "Linux 5678 could not be suspended.")
        compare(rows(screen).count, 2)
        zemvoDashboardData.deviceSuspended("laptop", "Linux 5678", true)
        compare(rows(screen).count, 1)
        verify(findChild(screen, "noOtherDevices").visible)
    }

    function test_noAnswerEndsTheBusyState() {
        var screen = makeScreen()
        var list = findChild(screen, "devicesList")
        list.loadingTimeout = 10
        list.refresh()
        tryVerify(function () { return findChild(screen, "noOtherDevices").visible })
        verify(!findChild(screen, "devicesBusy").visible)
    }

    function test_presenceAndPicture() {
        environmentMgr.presenceAllowed = true
        var screen = makeScreen()
        mouseClick(findChild(screen, "presenceSwitch"))
        compare(presenceSpy.count, 1)
        compare(presenceSpy.signalArguments[0][0], !zemvoSettings.isPresenceEnabled)
        mouseClick(findChild(screen, "changePicture"))
        compare(pictureSpy.count, 1)
    }

    function test_leavingTheNetworkAsksForThePassword() {
        var screen = makeScreen()
        verify(!findChild(screen, "networkSection").visible)
        zemvoDashboardData.joinedNetworkName = "Acme"
        environmentMgr.canLeaveNetwork = true
        verify(findChild(screen, "networkSection").visible)
        mouseClick(findChild(screen, "leaveNetwork"))
        var confirm = findChild(screen, "confirmLeave")
        verify(!confirm.enabled)
        keyClick("s")
        keyClick("3")
        keyClick(Qt.Key_Return)
        compare(leaveSpy.count, 1)
        compare(leaveSpy.signalArguments[0][0], "s3")
        compare(findChild(screen, "leavePassword").text, "")
    }
}
