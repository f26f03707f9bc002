#include "foundation/ListenerList.h"

ListenerList::~ListenerList() {
    Clear();
}

bool ListenerList::Notify(int value) {
    if (notifying_ || !enabled_ || records_.empty()) {
        return false;
    }
    notifying_ = true;
    // Records added by a callback wait for the next notification; a Clear from a callback
    // takes effect once the running callback has returned.
    const std::size_t count = records_.size();
    for (std::size_t i = 0; i < count && !clearPending_; ++i) {
        (*records_[i])(value);
    }
    notifying_ = false;
    if (clearPending_) {
        clearPending_ = false;
        records_.clear();
    }
    return true;
}

void ListenerList::Clear() {
    if (notifying_) {
        clearPending_ = true;
        return;
    }
    records_.clear();
}

void ListenerList::AddCallback(Callback callback) {
    if (callback) {
        records_.push_back(std::make_unique<Callback>(std::move(callback)));
    }
}
