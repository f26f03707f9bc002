// A small composite: an item with a kind number and a flag, and a group that owns a list of
// items. One group lives for the whole process; nothing adds items to it.
#pragma once

#include "foundation/WideString.h"

#include <memory>
#include <vector>

class CompositeItem {
public:
    CompositeItem() = default;
    virtual ~CompositeItem() = default;
    CompositeItem(const CompositeItem&) = delete;
    CompositeItem& operator=(const CompositeItem&) = delete;

    // A new plain item (kind 0, flag 1) owned by the caller, whatever this item is.
    virtual CompositeItem* Clone() const;
    virtual bool IsSameKind(const CompositeItem& other) const { return kind_ == other.kind_; }
    virtual int Query() const { return 0; }
    virtual void Update1() {}
    virtual void Update2() {}
    virtual WideString GetName() const { return WideString(); }
    virtual void Update3() {}
    virtual void Update4() {}
    virtual void Update5() {}
    virtual void Update6() {}

    int GetKind() const { return kind_; }
    int GetFlag() const { return flag_; }

private:
    int kind_ = 0;
    int flag_ = 1;
};

class CompositeGroup : public CompositeItem {
public:
    CompositeGroup() = default;
    ~CompositeGroup() override;

    // The group takes ownership; a null item is kept and skipped when the group is cleared.
    void Add(std::unique_ptr<CompositeItem> item) { items_.push_back(std::move(item)); }
    void Add(CompositeItem* item) { Add(std::unique_ptr<CompositeItem>(item)); }
    // Deletes every item in order and empties the list.
    void Clear();
    const std::vector<std::unique_ptr<CompositeItem>>& GetItems() const { return items_; }

private:
    std::vector<std::unique_ptr<CompositeItem>> items_;
};

// The process-wide group: built empty before start-up, cleared and destroyed at exit.
extern CompositeGroup g_compositeGroup;
