import QtQuick 2.15

// "convoActivator" for the screens' tests: an open, synchronised
// conversation whose draft length the test sets; calls are counted.
QtObject {
    property string vgroupID: "convo-1"
    property string convoTitle: "Launch planning"
    property string convoPurpose: ""
    property string guardLabel: ""
    property string guardTextColor: "#ffffff"
    property string guardBgColor: "#aa0000"
    property bool guardWarning: false
    property bool convoMeetingInProgress: false
    property string convoState: "synced"
    property bool displayLanding: false
    property bool mainWindowActive: true
    property int convoTTL: 86400
    property int convoBOR: 0
    property int draftLength: 0
    property int stores: 0

    signal draftCleared()
    signal currentConvoChanged()

    function setupTextObject(document) {}
    function storeCurrentDocumentAsDString() { stores++ }
    function getDraftMessageLength() { return draftLength }
    function markReadInConvo(checkBookmark, atEnd) {}
    function markCurrentConversationReadLocally() {}
}
