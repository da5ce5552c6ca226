import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import zemvoapp.interfaces 1.0
import ZemvoTheme 1.0
import "../VoiceMemo"
import "../Location"

// One message: the day line when the day changes, who and when, the text
// with its time left; control lines centred.
Column {
    id: root

    // The roles every row shows, typed, so that a reused row takes them
    // without making script values of them; the roles only some rows show
    // are read from `model` where they show.
    required property int index
    required property int msgType
    required property bool msgInbox
    required property bool canShowBadge
    required property bool canShowDay
    required property var msgTimeStamp
    required property string remainingttl
    required property string statusImage
    required property string plainLeadText
    required property bool isSending
    required property bool sendFailed
    required property bool canResendMsg
    required property bool isReadMsg
    required property bool pendingRead
    required property bool lastUnreadBookmarkInConvo
    required property var model
    property QtObject contract

    // A control line's texts.
    readonly property string text: isControl ? model.messageText : ""
    readonly property string actionText: isControl ? model.ctlMsgGeneralActionText : ""
    // Made by the models from numbers and their own colour tags; it reads
    // "SENDING..." while the message is on its way, which is the row's only
    // sign of that state (the time and the sent mark are empty then).
    readonly property string ttlText: remainingttl
    readonly property bool inbound: msgInbox === true
    // A message that did not go is one the user can send again; the models'
    // send-failed flag alone is never set for it.
    readonly property bool failed: canResendMsg === true || sendFailed === true
    readonly property bool isControl: msgType === MessageItem.Control || msgType === MessageItem.ControlCreateRoom
    readonly property bool isFile: msgType === MessageItem.File
    readonly property bool isLocation: msgType === MessageItem.Location

    // Made, or taken from the list's pool for another message.
    signal shown()
    // The right button on the bubble: the message's menu, at (x, y) of the row.
    signal menuRequested(real x, real y)

    // Set while the list keeps the row for reuse: its cards go, so that a
    // reused row starts with fresh ones.
    property bool pooled: false

    spacing: Theme.px(4)
    Component.onCompleted: shown()
    ListView.onPooled: pooled = true
    ListView.onReused: {
        pooled = false
        shown()
    }

    Label {
        width: parent.width
        visible: text.length > 0
        horizontalAlignment: Text.AlignHCenter
        text: root.canShowDay ? root.model.headerDate : ""
        color: Theme.textSecondary
        font.pointSize: Theme.pt(Theme.caption)
        topPadding: Theme.px(8)
        bottomPadding: Theme.px(4)
    }

    Label {
        width: parent.width
        visible: root.isControl
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        // The action text holds names as they came: plain. The message
        // text is the item's own escaped markup. Laid out only for a
        // control line: a hidden label still lays its text out.
        text: !root.isControl ? "" : root.actionText.length > 0 ? root.actionText : root.text
        textFormat: root.actionText.length > 0 ? Text.PlainText : Text.StyledText
        color: Theme.textSecondary
        font.pointSize: Theme.pt(Theme.small)
    }

    Item {
        width: parent.width
        height: bubble.height
        visible: !root.isControl

        Rectangle {
            id: bubble
            anchors.right: root.inbound ? undefined : parent.right
            anchors.left: root.inbound ? parent.left : undefined
            width: Math.min(parent.width * 0.75, Math.max(root.isFile ? Math.max(file.implicitWidth, memo.implicitWidth)
                                                          : root.isLocation ? location.implicitWidth : body.implicitWidth,
                                                          meta.implicitWidth) + Theme.px(24))
            height: content.implicitHeight + Theme.px(16)
            radius: Theme.px(4)
            color: root.inbound ? Theme.sunken : Theme.tint
            Accessible.role: Accessible.StaticText
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: function (point) {
                    var at = bubble.mapToItem(root, point.position.x, point.position.y)
                    root.menuRequested(at.x, at.y)
                }
            }
            Accessible.name: (root.inbound ? (root.model.senderName || root.model.senderUserId) : qsTr("me")) + ", " + when.text + (root.ttlText.length > 0 ? ", " + ttl.text : "") + ", "
                             + root.model.plainMessageText

            Column {
                id: content
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: Theme.px(8) }
                spacing: Theme.px(4)
                Row {
                    id: meta
                    spacing: Theme.px(6)
                    readonly property color tone: root.failed ? Theme.danger : Theme.textSecondary
                    // The sender's name as it came: plain text only.
                    Label {
                        id: who
                        objectName: "messageSender"
                        // Consecutive messages of one sender are a group:
                        // only its first row names the sender.
                        visible: root.canShowBadge
                        // The widest the bubble can hold next to the rest of the line.
                        width: Math.max(0, Math.min(implicitWidth, bubble.parent.width * 0.75 - Theme.px(16)
                                        - (when.visible ? when.implicitWidth : 0) - (ttl.visible ? ttl.implicitWidth + meta.spacing : 0)
                                        - (sentMark.visible ? sentMark.width + meta.spacing : 0) - meta.spacing))
                        text: !root.canShowBadge ? "" : root.inbound ? (root.model.senderName || root.model.senderUserId) : qsTr("me")
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.bold: true
                        color: meta.tone
                        font.pointSize: Theme.pt(Theme.caption)
                    }
                    Label {
                        id: when
                        objectName: "messageTime"
                        visible: text.length > 0
                        text: root.failed ? qsTr("Not sent")
                            : (root.msgTimeStamp && !isNaN(root.msgTimeStamp) ? Qt.formatTime(root.msgTimeStamp, "hh:mm") : "")
                        textFormat: Text.PlainText
                        color: meta.tone
                        font.pointSize: Theme.pt(Theme.caption)
                    }
                    Label {
                        id: ttl
                        objectName: "remainingTtl"
                        visible: root.ttlText.length > 0
                        text: root.ttlText.length > 0 ? "(" + root.ttlText + ")" : ""
                        textFormat: Text.StyledText
                        color: meta.tone
                        font.pointSize: Theme.pt(Theme.caption)
                    }
                    Image {
                        id: sentMark
                        objectName: "sentMark"
                        readonly property string name: root.inbound ? "" : root.statusImage
                        visible: name.length > 0
                        anchors.verticalCenter: who.verticalCenter
                        width: visible ? Theme.px(14) : 0
                        height: Theme.px(11)
                        fillMode: Image.PreserveAspectFit
                        source: name.length > 0 ? "image://standardiconprovider/" + name + ":" + meta.tone + ":"
                                                  + Math.ceil(Screen.devicePixelRatio * Theme.scale) : ""
                        sourceSize: Qt.size(width * Screen.devicePixelRatio, height * Screen.devicePixelRatio)
                    }
                }
                // The cards of other kinds of message, and the rest of a
                // long text, are made only for a row that shows them: a
                // scrolled list makes rows all the time, and most are text.
                Loader {
                    id: file
                    width: parent.width
                    active: !root.pooled && root.isFile && root.model.basicType !== "audio"
                    visible: active
                    sourceComponent: FileCard {
                        objectName: "fileCard"
                        contract: root.contract
                        fileName: root.model.fileName || ""
                        fileSize: root.model.hrFileSize || ""
                        fileType: root.model.basicExtension || ""
                        typeColor: root.model.fileTypeColor || ""
                        cloudFileName: root.model.cloudFileName || ""
                        domain: root.model.fileDomain || ""
                        key: root.model.fileKey || ""
                        isImage: root.model.basicType === "image"
                        imageWidth: root.model.previewImgWidth || 0
                        imageHeight: root.model.previewImgHeight || 0
                    }
                }
                Loader {
                    id: memo
                    width: parent.width
                    active: !root.pooled && root.isFile && root.model.basicType === "audio"
                    visible: active
                    sourceComponent: VoiceMemoCard {
                        objectName: "voiceMemoCard"
                        cloudFileName: root.model.cloudFileName || ""
                        domain: root.model.fileDomain || ""
                        key: root.model.fileKey || ""
                        fileName: root.model.fileName || ""
                        duration: root.model.audioDuration || 0
                    }
                }
                Loader {
                    id: location
                    width: parent.width
                    active: !root.pooled && root.isLocation
                    visible: active
                    sourceComponent: LocationCard {
                        objectName: "locationCard"
                        msgId: root.model.msgId || ""
                        latitude: root.model.posLatitude || 0
                        longitude: root.model.posLongitude || 0
                        own: !root.inbound
                        liveConfigured: root.model.locationShareConfigured > 0
                        liveActive: root.model.locationShareActive === true
                        liveUntil: root.model.locationShareExpiration
                    }
                }
                MessageBodyText {
                    id: body
                    width: parent.width
                    visible: !root.isFile && !root.isLocation
                    plainText: root.isFile || root.plainLeadText.length > 0 ? "" : root.model.plainMessageText
                    plainCharacters: root.isFile || root.isLocation ? "" : root.plainLeadText
                    onLinkClicked: function (link) { if (root.contract) root.contract.hyperlinkClicked(link) }
                }
                Loader {
                    id: more
                    width: parent.width
                    readonly property string moreLabel: root.model.showMoreLabel || ""
                    readonly property string lessLabel: root.model.showLessLabel || ""
                    // Pieces come with "show less": a short text's row gains no space.
                    active: !root.pooled && (moreLabel !== "" || lessLabel !== "")
                    visible: active
                    sourceComponent: MessageMoreText {
                        pieces: root.model.moreMessageLeadTexts || null
                        moreLabel: more.moreLabel
                        lessLabel: more.lessLabel
                        onShowMore: if (convoMessages) convoMessages.showMoreText(root.index)
                        onShowLess: if (convoMessages) convoMessages.showLessText(root.index)
                        onLinkActivated: function (link) { if (root.contract) root.contract.hyperlinkClicked(link) }
                    }
                }
            }
        }
    }

    Loader {
        width: parent.width
        active: !root.pooled && !root.isControl && root.model.hasBotTable === true
        visible: active
        sourceComponent: BotTable {
            table: root.model.botTableModel
            contract: root.contract
        }
    }

    Loader {
        width: parent.width
        active: !root.pooled && !root.isControl && root.model.hasLinkPreviews === true
        visible: active
        sourceComponent: LinkCard {
            previews: root.model.linkPreview || []
            msgId: root.model.msgId || ""
            inbound: root.inbound
            contract: root.contract
        }
    }
}
