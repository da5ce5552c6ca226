/*
 * Builds one row's data object, passing the parent to QObject for ownership.
 */
#include "PinnedFileHelperModelItem.h"

PinnedFileHelperModelItem::PinnedFileHelperModelItem(QObject *parent)
    : QObject(parent)
{
}
