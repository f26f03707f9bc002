/*
 * Runs the data browser calls on a Qt tree widget, which is the only record of the items: an
 * item's id is stored in its first column under Qt::UserRole and found again by walking the tree.
 * A call first turns the control into its tree, then the id into an item, and answers with a
 * status when either step fails.
 */
#include "platform/hitoolbox/DataBrowser.h"

#include "platform/hitoolbox/ToolboxInternal.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

// Null covers both an unknown control and one of another type; callers ask ControlFor again to
// tell the two apart. The cast is unchecked, so a control of type DataBrowser has to hold a
// QTreeWidget.
QTreeWidget* TreeOf(ControlRef browser) {
    hitoolbox::ToolboxControl* control = hitoolbox::ControlFor(browser);
    if (!control || control->type != hitoolbox::ControlType::DataBrowser) {
        return nullptr;
    }
    return static_cast<QTreeWidget*>(control->widget);
}

// Visits nested items too, open or closed, so an id is found at any depth. Each lookup costs a
// walk over the tree.
QTreeWidgetItem* ItemOf(QTreeWidget* tree, DataBrowserItemID id) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toUInt() == id) {
            return *it;
        }
    }
    return nullptr;
}

// The tree of the browser and the item; the status that tells why one is missing.
OSStatus Find(ControlRef browser, DataBrowserItemID id, QTreeWidgetItem** item) {
    QTreeWidget* tree = TreeOf(browser);
    if (!tree) {
        // A control that exists but is no data browser is "not configured"; anything else is an
        // invalid reference.
        return hitoolbox::ControlFor(browser) ? OSStatus(errDataBrowserNotConfigured)
                                              : OSStatus(errInvalidControlRef);
    }
    *item = id == kDataBrowserNoItem ? nullptr : ItemOf(tree, id);
    return *item ? OSStatus(noErr) : OSStatus(errDataBrowserItemNotFound);
}

OSStatus SetContainerOpen(ControlRef browser, DataBrowserItemID container, bool open) {
    QTreeWidgetItem* item = nullptr;
    OSStatus status = Find(browser, container, &item);
    if (status == noErr) {
        item->setExpanded(open);
    }
    return status;
}

} // namespace

OSStatus CreateDataBrowserControl(WindowRef window, const Rect* bounds, DataBrowserViewStyle,
                                  ControlRef* outControl) {
    return hitoolbox::MakeControl(window, hitoolbox::ControlType::DataBrowser, bounds, QString(),
                                  outControl);
}

OSStatus AddDataBrowserItems(ControlRef browser, DataBrowserItemID container, UInt32 count,
                             const DataBrowserItemID* items, DataBrowserPropertyID) {
    QTreeWidget* tree = TreeOf(browser);
    if (!tree) {
        return hitoolbox::ControlFor(browser) ? OSStatus(errDataBrowserNotConfigured)
                                              : OSStatus(errInvalidControlRef);
    }
    // A null array is accepted with a count of 0, which adds nothing.
    if (count > 0 && !items) {
        return paramErr;
    }
    QTreeWidgetItem* parent = nullptr;
    if (container != kDataBrowserNoItem) {
        parent = ItemOf(tree, container);
        if (!parent) {
            return errDataBrowserItemNotFound;
        }
    }
    // Ids are checked one by one against the growing tree, so a repeat within the array is caught
    // as well. Items added before a refused id stay: 5, 6, 5 adds 5 and 6, then returns paramErr.
    for (UInt32 i = 0; i < count; ++i) {
        if (items[i] == kDataBrowserNoItem || ItemOf(tree, items[i])) {
            return paramErr;
        }
        // The constructor attaches the item at once, which gives its ownership to the tree and
        // lets the next ItemOf see it.
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setData(0, Qt::UserRole, QVariant::fromValue(items[i]));
        item->setText(0, QString::number(items[i]));
    }
    return noErr;
}

OSStatus OpenDataBrowserContainer(ControlRef browser, DataBrowserItemID container) {
    return SetContainerOpen(browser, container, true);
}

OSStatus CloseDataBrowserContainer(ControlRef browser, DataBrowserItemID container) {
    return SetContainerOpen(browser, container, false);
}

OSStatus GetDataBrowserItemState(ControlRef browser, DataBrowserItemID id,
                                 DataBrowserItemState* state) {
    QTreeWidgetItem* item = nullptr;
    OSStatus status = Find(browser, id, &item);
    // With a null state the call still tells whether the item exists. On failure the caller's
    // state is left as it was.
    if (status == noErr && state) {
        // An open and selected item gives 2 | 1 = 3.
        DataBrowserItemState bits = kDataBrowserItemNoState;
        if (item->isExpanded()) {
            bits |= kDataBrowserContainerIsOpen;
        }
        if (item->isSelected()) {
            bits |= kDataBrowserItemIsSelected;
        }
        *state = bits;
    }
    return status;
}
