// The composite item group: ownership of its items, cloning and kinds.
#include "imaging/CompositeItem.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// An item that records its destruction.
class CountedItem : public CompositeItem {
public:
    CountedItem(std::vector<int>* log, int id) : log_(log), id_(id) {}
    ~CountedItem() override { log_->push_back(id_); }

private:
    // Not owned; it must outlive the items, because their destructors write to it.
    std::vector<int>* log_;
    int id_;
};

TEST(CompositeGroup, DestroyingTheGroupDeletesEachItemOnceInOrder) {
    // Declared outside the inner block so that it is still there when the group's end deletes the
    // items.
    std::vector<int> log;
    {
        CompositeGroup group;
        group.Add(new CountedItem(&log, 1));
        // A null item is accepted and leaves no trace in the log.
        group.Add(nullptr);
        group.Add(new CountedItem(&log, 2));
        group.Add(new CountedItem(&log, 3));
    }
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
}

TEST(CompositeGroup, ClearEmptiesTheListAndTheGroupCanBeFilledAgain) {
    std::vector<int> log;
    auto group = std::make_unique<CompositeGroup>();
    group->Add(new CountedItem(&log, 1));
    group->Clear();
    EXPECT_TRUE(group->GetItems().empty());
    EXPECT_EQ(log, (std::vector<int>{1}));
    group->Add(new CountedItem(&log, 2));
    group.reset();
    // Item 1 appears once: Clear took it out of the list, so the destructor does not delete it
    // again.
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
}

TEST(CompositeItem, CloneOfAGroupIsAPlainItem) {
    CompositeGroup group;
    group.Add(new CompositeItem);
    // The caller owns the clone.
    std::unique_ptr<CompositeItem> clone(group.Clone());
    ASSERT_NE(clone, nullptr);
    // The clone is no longer a group, yet IsSameKind still accepts the group it came from.
    EXPECT_EQ(dynamic_cast<CompositeGroup*>(clone.get()), nullptr);
    EXPECT_EQ(clone->GetKind(), 0);
    EXPECT_EQ(clone->GetFlag(), 1);
    EXPECT_TRUE(clone->IsSameKind(group));
    EXPECT_EQ(clone->Query(), 0);
    EXPECT_TRUE(clone->GetName().empty());
}

TEST(CompositeItem, TheProcessGroupStartsEmpty) {
    // Holds only while no earlier test in the process has filled this global group.
    EXPECT_TRUE(g_compositeGroup.GetItems().empty());
    EXPECT_EQ(g_compositeGroup.GetKind(), 0);
}

} // namespace
