// Shared set-up of the window toolkit tests: the test bundle as the main bundle, the nib, and a
// way to run code once a modal loop is running.
#pragma once

#include "ui/NibHandle.h"

#include <functional>

// Points the main bundle at the build's bundle (which holds the nib and the strings).
void UseTestBundle();
NibHandle* TestNib();
// Runs the action from the event loop after the current call has entered its loop.
void Later(std::function<void()> action, double seconds = 0.01);
