import QtQuick 2.15

// The member edit model for the screens' tests: people the test names as
// known, a limit the test sets, and the lists handed to the controller.
ListModel {
    id: model

    enum AddMemberFailure { NoError = 0, ExceedsMaxMembers = 1, VerificationError = 2, FederatedCallProxy = 3 }

    // name -> hash of the users known here; "carl" has a changed key.
    property var known: ({"bob": "hash-bob", "carl": "hash-carl", "dana": "hash-dana"})
    property int limit: 500
    readonly property int memberCount: count + 1
    property var added: []
    property var removed: []
    property string convo: ""

    // An existing conversation's members: Bob, the moderator Dana, and me.
    function setConvo(vgroupID) {
        convo = vgroupID
        clear()
        append({displayName: "bob", hashKey: "hash-bob", isRoomMaster: false})
        append({displayName: "dana", hashKey: "hash-dana", isRoomMaster: true})
    }
    function saveComplete() { added = []; removed = [] }
    function getRemovedUserHashs() { return removed.join(",") }
    function getGroupModHashes() { return "hash-bob,hash-dana,hash-me" }

    function addMemberByName(name, isRoom) {
        var hash = known[name]
        if (hash === undefined)
            return -1
        if (memberCount >= limit)
            return 1
        if (isRoom && name === "carl")
            return 2
        if (added.indexOf(hash) < 0) {
            added = added.concat([hash])
            append({displayName: name, hashKey: hash, isRoomMaster: false})
        }
        return 0
    }
    function removeMember(hash) {
        for (var i = 0; i < count; ++i) {
            if (get(i).hashKey === hash)
                remove(i)
        }
        if (added.indexOf(hash) >= 0)
            added = added.filter(function (h) { return h !== hash })
        else
            removed = removed.concat([hash])
    }
    function getAddedUserHashs() { return added.join(",") }
    function getModeratorHashes() {
        var hashes = []
        for (var i = 0; i < count; ++i) {
            if (get(i).isRoomMaster)
                hashes.push(get(i).hashKey)
        }
        return hashes.join(",")
    }
}
