/*
 * Holds the single layout instance and the text list's reset.
 */
#include "app/WindowLayoutSettings.h"

WindowLayoutSettings g_windowLayoutSettings;

void StringList::Clear() {
    limit_ = kDefaultLimit;
    // Frees the texts, so pointers from Get dangle.
    strings_.clear();
}
