import QtQuick 2.15

// The contacts with the membership of an edit, for the screens' tests: no
// one listed.
ListModel {
    property var associatedModel: null
}
