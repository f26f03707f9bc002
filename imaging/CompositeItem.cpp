#include "imaging/CompositeItem.h"

CompositeGroup g_compositeGroup;

CompositeItem* CompositeItem::Clone() const {
    return new CompositeItem;
}

CompositeGroup::~CompositeGroup() {
    Clear();
}

void CompositeGroup::Clear() {
    // The list is taken first, so an item whose destructor reaches the group sees it empty.
    std::vector<CompositeItem*> items;
    items.swap(items_);
    for (CompositeItem* item : items) {
        delete item;
    }
}
