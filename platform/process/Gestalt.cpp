/*
 * Answers selector queries from one in-memory map that starts with two entries; adding and
 * replacing are separate calls, and each refuses the other's case.
 */
#include "platform/process/Gestalt.h"

#include <map>

namespace {

std::map<OSType, SInt32>& Table() {
    static std::map<OSType, SInt32> table{
        {gestaltSystemVersion, 0x1049},
        {gestaltQuickTime, 0x07008000},
    };
    return table;
}

} // namespace

OSErr Gestalt(OSType selector, SInt32* response) {
    if (!response)
        return paramErr;
    auto it = Table().find(selector);
    if (it == Table().end())
        return gestaltUndefSelectorErr;
    *response = it->second;
    return noErr;
}

OSErr NewGestaltValue(OSType selector, SInt32 value) {
    // emplace leaves an existing entry untouched, so a duplicate selector keeps its old value.
    if (!Table().emplace(selector, value).second)
        return gestaltDupSelectorErr;
    return noErr;
}

OSErr ReplaceGestaltValue(OSType selector, SInt32 value) {
    auto it = Table().find(selector);
    if (it == Table().end())
        return gestaltUndefSelectorErr;
    it->second = value;
    return noErr;
}
