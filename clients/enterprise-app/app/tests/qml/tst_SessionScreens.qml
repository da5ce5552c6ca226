import QtQuick 2.15
import QtTest 1.15
import "../../qml/Session"

// The sign-in screens: which screen each stop reason shows, the inline
// error rule, and what signing in emits.
TestCase {
    id: testCase
    name: "SessionScreens"
    width: 1000
    height: 700
    when: windowShown
    visible: true

    QtObject {
        id: fakeContract
        signal signIn(string username, string password, string code, string callerLabel)
        signal sigLogout()
        signal sigAbortAndResetDevice()
    }
    SignalSpy { id: signInSpy; target: fakeContract; signalName: "signIn" }
    Component {
        id: screensComponent
        SessionScreens { anchors.fill: parent; contract: fakeContract }
    }

    function makeScreens() {
        signInSpy.clear()
        return createTemporaryObject(screensComponent, testCase)
    }

    function test_stopReasons_data() {
        return [
            {tag: "native", reason: 0, screen: "login", error: "Wrong password"},
            {tag: "sso kickout", reason: 1, screen: "login", error: "Signed out"},
            {tag: "sso expired", reason: 2, screen: "login", error: "Expired"},
            {tag: "reset", reason: 4, screen: "splash", error: ""},
            {tag: "sso reset", reason: 5, screen: "splash", error: ""},
            {tag: "token mismatch", reason: 6, screen: "login", error: "Mismatch"},
        ]
    }
    function test_stopReasons(data) {
        var screens = makeScreens()
        screens.stop(data.reason, "", data.error)
        compare(screens.screen, data.screen)
        compare(findChild(screens, "splashScreen").visible, data.screen === "splash")
        compare(findChild(screens, "loginScreen").visible, data.screen === "login")
        if (data.screen === "login")
            compare(findChild(screens, "loginError").text, data.error)
    }

    function test_inlineErrorOnlyForPlainNoticesOnTheLoginScreen() {
        var screens = makeScreens()
        screens.screen = "splash"
        verify(!screens.acceptsInlineError([], undefined))
        screens.showLogin(false)
        verify(screens.acceptsInlineError([], undefined))
        verify(!screens.acceptsInlineError(["OK"], undefined))
        verify(!screens.acceptsInlineError([], {}))
    }

    function test_signInEmitsTheFields() {
        var screens = makeScreens()
        screens.showLogin(false)
        var button = findChild(screens, "signInButton")
        verify(!button.enabled)
        findChild(screens, "userField").text = " ana@demo.example "
        findChild(screens, "passwordField").text = "pass word"
        verify(button.enabled)
        waitForRendering(screens)
        mouseClick(button)
        compare(signInSpy.count, 1)
        compare(Array.prototype.slice.call(signInSpy.signalArguments[0]),
                ["ana@demo.example", "pass word", "", "loginScreen"])
    }

    // A window too low for the card (a small screen at twice the scale):
    // the card scrolls, and the control that takes the focus comes into
    // view.
    Component {
        id: lowScreensComponent
        SessionScreens { width: 640; height: 300; contract: fakeContract }
    }
    function test_lowWindowScrollsTheCardToTheFocus() {
        var screens = createTemporaryObject(lowScreensComponent, testCase)
        screens.showLogin(true)
        var scroll = findChild(screens, "loginScroll")
        waitForRendering(screens)
        verify(scroll.contentHeight > scroll.height)
        var button = findChild(screens, "signInButton")
        var otp = findChild(screens, "otpField")
        findChild(screens, "userField").text = "ana@demo.example"
        findChild(screens, "passwordField").text = "pass word"
        otp.text = "123456"
        otp.forceActiveFocus()
        tryVerify(function () {
            var y = otp.mapToItem(scroll, 0, 0).y
            return y >= 0 && y + otp.height <= scroll.height
        })
        button.forceActiveFocus()
        tryVerify(function () {
            var y = button.mapToItem(scroll, 0, 0).y
            return y >= 0 && y + button.height <= scroll.height
        })
    }

    // The sign-in screen that shows from the start (a last user is known)
    // and is then filled: the first empty field takes what is typed.
    function test_filledScreenFocusesItsFirstEmptyField_data() {
        return [
            {tag: "last user known", lastUser: "ana@demo.example", field: "passwordField"},
            {tag: "no last user", lastUser: "", field: "userField"},
        ]
    }
    function test_filledScreenFocusesItsFirstEmptyField(data) {
        var screens = makeScreens()
        screens.screen = "login"
        findChild(screens, "signInButton").forceActiveFocus()
        findChild(screens, "loginScreen").reset(data.lastUser)
        verify(findChild(screens, data.field).activeFocus)
        keyClick(Qt.Key_S)
        compare(findChild(screens, data.field).text, "s")
    }

    function test_otpRowIsRequiredOnceAsked() {
        var screens = makeScreens()
        screens.showLogin(true)
        findChild(screens, "userField").text = "ana@demo.example"
        findChild(screens, "passwordField").text = "secret"
        verify(!findChild(screens, "signInButton").enabled)
        findChild(screens, "otpField").text = "123456"
        keyClick(Qt.Key_Return)
        compare(signInSpy.count, 1)
        compare(signInSpy.signalArguments[0][2], "123456")
    }

    function test_logoutResetsTheFields() {
        var screens = makeScreens()
        screens.showLogin(false)
        findChild(screens, "passwordField").text = "secret"
        fakeContract.sigLogout()
        compare(findChild(screens, "passwordField").text, "")
    }
}
