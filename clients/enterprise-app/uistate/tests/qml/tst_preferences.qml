import QtQuick 2.15
import QtTest 1.2

// What the settings pages write through "zemvoSettings" lands on the exact
// keys of the preferences file and the settings store.
TestCase {
    name: "PreferenceWrites"

    function test_preferencesFileKeys_data() {
        return [
            { tag: "mic muted", property: "avJoinMicMuted", value: true, key: "avJoinMicMuted" },
            { tag: "camera muted", property: "avJoinCameraMuted", value: false, key: "avJoinCameraMuted" },
            { tag: "test before joining", property: "avShowTestWhenJoining", value: false, key: "avShowTestWhenJoining" },
            { tag: "camera", property: "avPreferredCameraDevice", value: "/dev/video7", key: "avPreferredCameraDevice" },
            { tag: "speaker", property: "avPreferredSpeakerDevice", value: "USB speaker", key: "avPreferredSpeakerDevice" },
            { tag: "sorting", property: "convoSorting", value: "alphabetical", key: "convoSorting" },
            { tag: "auto-login check", property: "isAutoLoginCheckEnable", value: false, key: "isAutoLoginCheckEnable" },
            { tag: "rail width", property: "leftSideWidth", value: 250, key: "leftSideWidth" },
            { tag: "drafts", property: "saveDraftMessage", value: false, key: "saveDraftMessage" }
        ]
    }

    function test_preferencesFileKeys(data) {
        zemvoSettings[data.property] = data.value
        compare(zemvoSettings[data.property], data.value)
        compare(String(testFiles.preference(data.key)), String(data.value))
    }

    function test_invokableWrites() {
        zemvoSettings.setDmConvoList(false)
        zemvoSettings.setParticipantLeaveSound(true)
        compare(String(testFiles.preference("dmConvoList")), "false")
        compare(String(testFiles.preference("participantLeaveSound")), "true")
        compare(zemvoSettings.dmConvoList, false)
    }

    function test_settingsStoreKeys_data() {
        return [
            { tag: "notifications", property: "enableNotifications", value: false, key: "enableNotifications" },
            { tag: "one-to-one only", property: "onlyShow1To1Notifications", value: true, key: "onlyShow1To1Notifications" },
            { tag: "anonymous", property: "showAnonymousNotifications", value: true, key: "showAnonymousNotifications" },
            { tag: "link previews", property: "linkPreviewsEnabled", value: false, key: "link_previews" },
            { tag: "message side", property: "messagesRightSide", value: false, key: "messagesRightSide" },
            { tag: "zoom", property: "zoomLevel", value: 12, key: "mapZoomLevel" }
        ]
    }

    function test_settingsStoreKeys(data) {
        zemvoSettings[data.property] = data.value
        compare(zemvoSettings[data.property], data.value)
        compare(String(testFiles.setting(data.key)), String(data.value))
    }

    function test_passwordFieldStaysEmpty() {
        compare(zemvoSettings.getPassword(), "")
    }
}
