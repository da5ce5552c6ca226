import QtQuick 2.15

// "atMentionsMembersModel" for the screens' tests: everybody and two
// people; each fresh load is counted.
ListModel {
    property int loads: 0
    function setConvo(vgroupID) { loads++ }

    ListElement { userName: "all"; displayName: "All Users"; firstName: ""; lastName: ""; mentionName: ""; hashKey: ""; isRoomParticipant: false }
    ListElement { userName: "bob"; displayName: "Bob Stone"; firstName: "Bob"; lastName: "Stone"; mentionName: "BobStone"; hashKey: "hash-bob"; isRoomParticipant: true }
    ListElement { userName: "dana"; displayName: "Dana Ray"; firstName: "Dana"; lastName: "Ray"; mentionName: "DanaRay"; hashKey: "hash-dana"; isRoomParticipant: true }
}
