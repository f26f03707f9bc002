/*
 * Checks a list that passes an integer to its callbacks in the order they were added. Notify
 * returns true when the callbacks were run, and false when the list is empty, disabled or already
 * notifying. Clearing the list from inside a callback ends the round after that callback.
 */
#include "foundation/ListenerList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The program's lists never get callbacks; a derived list can, which is what these tests use.
class TestList : public ListenerList {
public:
    using ListenerList::AddCallback;
};

} // namespace

TEST(ListenerList, EmptyOrDisabledListsNotifyNobody) {
    TestList list;
    EXPECT_FALSE(list.Notify(1));
    int calls = 0;
    list.AddCallback([&](int) { ++calls; });
    list.SetEnabled(false);
    EXPECT_FALSE(list.Notify(2));
    EXPECT_EQ(calls, 0);
    list.SetEnabled(true);
    EXPECT_TRUE(list.Notify(3));
    EXPECT_EQ(calls, 1);
    list.Clear();
    EXPECT_FALSE(list.Notify(4));
    EXPECT_EQ(calls, 1);
}

TEST(ListenerList, CallsInOrderWithTheValue) {
    TestList list;
    std::vector<int> seen;
    list.AddCallback([&](int v) { seen.push_back(v * 10 + 1); });
    list.AddCallback([&](int v) { seen.push_back(v * 10 + 2); });
    EXPECT_TRUE(list.Notify(7));
    EXPECT_EQ(seen, (std::vector<int>{71, 72}));
}

TEST(ListenerList, ReentrantNotificationIsRefused) {
    TestList list;
    int calls = 0;
    // Starts as true so that the false seen below must come from the inner Notify.
    bool nested = true;
    list.AddCallback([&](int v) {
        ++calls;
        nested = list.Notify(v + 1);
    });
    list.AddCallback([&](int) { ++calls; });
    EXPECT_TRUE(list.Notify(1));
    EXPECT_FALSE(nested);
    // Each callback ran once, for the outer notification; refusing the inner one also prevents
    // endless recursion.
    EXPECT_EQ(calls, 2);
}

TEST(ListenerList, ClearFromACallbackWaitsForItToReturn) {
    TestList list;
    int later = 0;
    list.AddCallback([&](int) { list.Clear(); });
    list.AddCallback([&](int) { ++later; });
    EXPECT_TRUE(list.Notify(1));
    // The second callback was added before the round began, yet it is skipped because the first
    // one cleared the list.
    EXPECT_EQ(later, 0);
    EXPECT_FALSE(list.Notify(2));
}
