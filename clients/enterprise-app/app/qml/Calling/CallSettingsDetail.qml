import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0
import "../widgets"

// The calling options of the settings: TCP for calls (not while a call
// runs, nor when the open-access proxy or the network decides), HD video
// (only in editions that offer the choice) and the tone when a
// participant leaves.
ColumnLayout {
    id: root
    objectName: "callSettingsPage"

    readonly property bool inCall: typeof zemvoDashboardData !== "undefined" && zemvoDashboardData
                                   && zemvoDashboardData.inCall
    readonly property string duringCallNote: qsTr("  Note: This may not be changed during a call.")

    spacing: Theme.px(20)

    SettingSwitch {
        objectName: "tcpCalling"
        Layout.fillWidth: true
        enabled: !zemvoSettings.isEnableZOAProxy && !environmentMgr.forceTcpCall && !root.inCall
        text: qsTr("Enable TCP Calling")
        detail: qsTr("Always use TCP for calls.") + (root.inCall ? root.duringCallNote : "")
        checked: zemvoSettings.isTcpCalling
        onToggled: function (on) { zemvoSettings.setTcpCalling(on) }
    }
    SettingSwitch {
        objectName: "hdCalling"
        Layout.fillWidth: true
        visible: !zemvoSettings.isProduct
        enabled: !root.inCall
        text: qsTr("Enable HD Calling")
        detail: qsTr("Enable high quality, 720p/30fps, video calls. This is on by default and %1 will automatically downgrade quality for bad connections. Users with limited bandwidth can disable to lower data usage.")
                .arg(branding ? branding.copy_appShortName : "") + (root.inCall ? root.duringCallNote : "")
        checked: zemvoSettings.HDVideo
        onToggled: function (on) { zemvoSettings.setHDVideo(on) }
    }
    SettingSwitch {
        objectName: "participantLeaveSound"
        Layout.fillWidth: true
        text: qsTr("Audio Notification")
        detail: qsTr("Play a sound when participants leave.")
        checked: zemvoSettings.participantLeaveSound
        onToggled: function (on) { zemvoSettings.setParticipantLeaveSound(on) }
    }
}
