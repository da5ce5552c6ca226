import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import ZemvoTheme 1.0

// Shows one item (`page`, declared inside with anchors.centerIn: parent)
// centred in the room it has, and scrolls it when the room is too small:
// a small window or a high scale factor. The control that takes the
// keyboard focus is scrolled into view.
Flickable {
    id: root

    property Item page
    property int margin: Theme.px(16)

    contentWidth: width
    contentHeight: Math.max(height, page ? page.height + 2 * margin : 0)
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    interactive: contentHeight > height
    // Shown while there is more to see: the page's end may lie below the
    // window with nothing else telling so.
    ScrollBar.vertical: ScrollBar { policy: root.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

    function ensureVisible(item) {
        if (!item)
            return
        var inside = item
        while (inside && inside !== root)
            inside = inside.parent
        if (!inside || !interactive)
            return
        var top = item.mapToItem(contentItem, 0, 0).y - margin
        var bottom = top + item.height + 2 * margin
        if (top < contentY)
            contentY = Math.max(0, top)
        else if (bottom > contentY + height)
            contentY = Math.min(contentHeight - height, bottom - height)
    }

    readonly property Item focusItem: Window.activeFocusItem
    // Layouts place a control that just appeared a moment later.
    onFocusItemChanged: if (focusItem) Qt.callLater(ensureVisible, focusItem)
    onContentHeightChanged: if (focusItem) Qt.callLater(ensureVisible, focusItem)
}
