// The owner of one object that a Mac-shaped interface hands out and the caller must release
// (a CF object, a GWorld, a component, a handle, a movie, a picture): it releases the object
// through Release when it goes or is given another, and is moved, never copied. platform/Owners.h
// names the owners of each kind.
#pragma once

#include <utility>

template <typename T, auto Release>
class Owned {
public:
    Owned() = default;
    // Takes over the object (null for none).
    explicit Owned(T object) : object_(object) {}
    ~Owned() { reset(); }

    Owned(Owned&& other) noexcept : object_(other.release()) {}
    Owned& operator=(Owned&& other) noexcept {
        reset(other.release());
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;

    T get() const { return object_; }
    // The place of the object held, for an interface that reads it through a pointer.
    const T* address() const { return &object_; }
    explicit operator bool() const { return object_ != T{}; }
    // Gives the object up without releasing it.
    T release() { return std::exchange(object_, T{}); }
    // For a function that hands an object out through a pointer: the object held is released
    // and the slot it leaves is given, so that what the function puts there is owned.
    T* out() {
        reset();
        return &object_;
    }
    // Releases the object held and takes the given one.
    void reset(T object = T{}) {
        if (T old = std::exchange(object_, object); old != T{}) {
            Release(old);
        }
    }

private:
    T object_{};
};
