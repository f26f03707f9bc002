// An owning list of callbacks notified with an integer, guarded against re-entrant notification.
#pragma once

#include <functional>
#include <memory>
#include <vector>

class ListenerList {
public:
    // A callback record: a plain function of the integer, or a bound object's call.
    using Callback = std::function<void(int)>;

    ListenerList() = default;
    ListenerList(const ListenerList&) = delete;
    ListenerList& operator=(const ListenerList&) = delete;
    virtual ~ListenerList();

    // Calls every record with the value in order; false (nothing called) while a notification
    // is running, when the list is disabled or when it is empty.
    bool Notify(int value);
    void Clear();

    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool IsEnabled() const { return enabled_; }

protected:
    // For derived lists and their tests; nothing in the program adds a callback.
    void AddCallback(Callback callback);

private:
    bool notifying_ = false;
    bool enabled_ = true;
    bool clearPending_ = false;
    std::vector<std::unique_ptr<Callback>> records_;
};
