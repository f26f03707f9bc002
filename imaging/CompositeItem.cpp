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
    std::vector<std::unique_ptr<CompositeItem>> items;
    items.swap(items_);
    for (std::unique_ptr<CompositeItem>& item : items) {
        item.reset();
    }
}
