// CoreFoundation preferences: one property-list domain per application identifier and scope.
//
// A domain of the current user on any host lives in
// ${XDG_CONFIG_HOME:-~/.config}/cfprefs/<domain>.plist, an XML property list with mode 0600;
// the current host's own values live in cfprefs/ByHost/<domain>.<host name>.plist. The values
// of any user live below the first folder of ${XDG_CONFIG_DIRS:-/etc/xdg} in the same layout.
//
// Values set in a session stay in memory until the domain is synchronised. Synchronising reads
// the file again, lays the session's changes over what is on disk (so keys that another
// program wrote meanwhile are kept) and, only when there are changes, writes a temporary file
// in the same folder and renames it over the old one. A file that is not a property list is
// renamed aside (<domain>.plist.unreadable-N), reported on standard error and taken as an
// empty domain (binary property lists count as such); a file that cannot be read at all makes the
// synchronisation fail.
#pragma once

#include "platform/cf/CFBase.h"
#include "platform/cf/CFString.h"

using CFPropertyListRef = CFTypeRef;

extern const CFStringRef kCFPreferencesCurrentApplication;
extern const CFStringRef kCFPreferencesCurrentUser;
extern const CFStringRef kCFPreferencesAnyUser;
extern const CFStringRef kCFPreferencesCurrentHost;
extern const CFStringRef kCFPreferencesAnyHost;

// The value under key, retained for the caller; null when the key is absent or its value is
// of a kind this layer does not model (a date, say: such values are kept on disk untouched).
// Values are CFString, CFNumber, CFBoolean, CFData, CFArray and CFDictionary.
CFPropertyListRef CFPreferencesCopyValue(CFStringRef key, CFStringRef applicationID,
                                         CFStringRef userName, CFStringRef hostName);
// Sets (or, with a null value, removes) key in the session; it reaches the disk with the next
// CFPreferencesSynchronize. A value that has no property-list form is refused and reported.
void CFPreferencesSetValue(CFStringRef key, CFPropertyListRef value, CFStringRef applicationID,
                           CFStringRef userName, CFStringRef hostName);
// False when the domain cannot be read or the session's changes cannot be written (they are
// kept for a later attempt); the cause is reported on standard error.
Boolean CFPreferencesSynchronize(CFStringRef applicationID, CFStringRef userName,
                                 CFStringRef hostName);
