import QtQuick 2.15
import QtTest 1.15
import "../../qml/Conversation"

// The sign-in download's card follows the dashboard: hidden at -1,
// otherwise the percentage and the remaining time.
TestCase {
    id: testCase
    name: "DownloadProgress"
    width: 500
    height: 200
    when: windowShown
    visible: true

    Component {
        id: dialogComponent
        DownloadProgressDialog {}
    }

    function cleanup() {
        zemvoDashboardData.loginProgress = -1
        zemvoDashboardData.loginProgressTimeRemaining = ""
    }

    function test_followsTheDashboard() {
        var dialog = createTemporaryObject(dialogComponent, testCase)
        verify(!dialog.visible)
        zemvoDashboardData.loginProgress = 42
        zemvoDashboardData.loginProgressTimeRemaining = "Estimated time 2 minutes"
        verify(dialog.visible)
        compare(findChild(dialog, "downloadPercent").text, "42%")
        compare(findChild(dialog, "downloadBar").value, 42)
        compare(findChild(dialog, "downloadRemaining").text, "Estimated time 2 minutes")
        zemvoDashboardData.loginProgress = -1
        verify(!dialog.visible)
    }
}
