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
    property bool isModerator: true
    property bool isSecureRoom: true
    property bool isGroupConvo: false
    property bool isConvoOneToOne: false
    property bool convoNotifyMe: false
    property int draftLength: 0
    property int stores: 0

    // The editor whose text stands for the draft, and the mentions added.
    property Item editor: null
    property var mentions: []

    signal draftCleared()
    signal currentConvoChanged()

    function setupTextObject(document) {}
    function storeCurrentDocumentAsDString() { stores++ }
    function getDraftMessageLength() { return draftLength }
    function getMentionString() { return editor ? editor.getText(0, editor.length) : "" }
    function addMention(position, name, userId) {
        mentions = mentions.concat([[position, name, userId]])
        editor.insert(position, "@" + name + " ")
    }
    function markReadInConvo(checkBookmark, atEnd) {}
    function markCurrentConversationReadLocally() {}
}
