/*
 * Points the main bundle at the test bundle and runs a closure once from a main event loop timer.
 */
#include "UiTestSupport.h"

#include "platform/cf/CFBundleTesting.h"
#include "platform/events/CarbonEvents.h"

namespace {
void Fire(EventLoopTimerRef timer, void* data) {
    auto* action = static_cast<std::function<void()>*>(data);
    // The timer goes before the action runs; the heap copy made in Later is freed once the action
    // returns.
    RemoveEventLoopTimer(timer);
    (*action)();
    delete action;
}
} // namespace

void UseTestBundle() {
    CFBundleSetMainBundlePath(CORVANEL_TEST_BUNDLE_DIR);
}

NibHandle* TestNib() {
    UseTestBundle();
    return GetMainNibRef();
}

void Later(std::function<void()> action, double seconds) {
    EventLoopTimerRef timer = nullptr;
    InstallEventLoopTimer(GetMainEventLoop(), seconds, 0, &Fire,
                          new std::function<void()>(std::move(action)), &timer);
}
