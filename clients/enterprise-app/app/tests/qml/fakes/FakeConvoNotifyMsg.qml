import QtQuick 2.15

// "convoNotifyMsg" for the screens' tests: the notice the test sets.
QtObject {
    property int msgType: 0
    property bool msgAck: false
    property string guardLabel: ""
    property string guardBgColor: ""
}
