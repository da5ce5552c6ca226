import QtQuick 2.15

// "atMentionsBotsModel" for the screens' tests: no bots.
ListModel {
    function setConvo(vgroupID) {}
}
