import QtQuick 2.15

// "convoNotifyMsg" for the screens' tests: the notice the test sets.
QtObject {
    property int msgType: 0
    property bool msgAck: false
    property string guardLabel: ""
    property string guardBgColor: ""
    property string guardLeadText: "Members of this room may have a lower security level: "
    property string guardAdviceText: "Don't share any sensitive information in this room."
    property string botNoticeText: "A bot moderates this room. What is said here may be recorded."
}
