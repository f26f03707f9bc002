/*
 * Keeps a table of icons by creator and type and turns one of their PNG pictures into raw pixels
 * on request. Registering reads the icon family from a resource file once and copies its pictures;
 * later calls for the same pair share that icon and add an owner. Two collections work together:
 * the registry finds an icon by its pair, while the live set tells whether an IconRef still points
 * at an icon. An icon is deleted when it is neither registered nor owned, whichever ends last.
 */
#include "platform/hitoolbox/Icons.h"

#include "platform/resources/MacMemory.h"
#include "platform/resources/Resources.h"

#include <QByteArray>
#include <QImage>

#include <map>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

struct OpaqueIconRef {
    // The PNG pictures of the family, by width.
    std::vector<std::pair<int, QByteArray>> pictures;
    // The creating call already hands out one reference, so the count starts at 1. The
    // registration itself is not counted as an owner.
    UInt16 owners = 1;
    bool registered = true;
    OSType creator = 0, type = 0;
};

namespace {

// Every icon not yet deleted. Functions that take an IconRef look it up here before reading
// through it. The set itself is never deleted, so it stays usable while the program exits.
std::unordered_set<IconRef>& Live() {
    static auto* live = new std::unordered_set<IconRef>;
    return *live;
}

std::map<std::pair<OSType, OSType>, IconRef>& Registry() {
    static auto* registry = new std::map<std::pair<OSType, OSType>, IconRef>;
    return *registry;
}

// Reads a big-endian number; widening each byte first keeps a top byte of 0x80 or more from
// overflowing a signed shift.
UInt32 Be32(const UInt8* p) {
    return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | p[3];
}

// The PNG elements of an icon family; elements of other kinds are skipped.
std::vector<std::pair<int, QByteArray>> ReadFamily(const UInt8* data, std::size_t size) {
    static const UInt8 kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<std::pair<int, QByteArray>> pictures;
    if (size < 8 || Be32(data) != 'icns')
        return pictures;
    std::size_t total = std::min<std::size_t>(Be32(data + 4), size);
    // Elements follow the 8-byte family header. Each one's length counts its own 8-byte header, so
    // a length under 8 is refused: zero would loop forever.
    std::size_t at = 8;
    while (at + 8 <= total) {
        std::size_t length = Be32(data + at + 4);
        if (length < 8 || length > total - at)
            break;
        const UInt8* body = data + at + 8;
        std::size_t bodySize = length - 8;
        // A PNG has its width at byte 16 and its height at byte 20, so 24 bytes must be there. A
        // width above the int range turns negative and is dropped.
        if (bodySize >= 24 && std::equal(kPng, kPng + 8, body)) {
            int width = int(Be32(body + 16));
            if (width > 0 && width <= 1024)
                pictures.push_back(
                    {width, QByteArray(reinterpret_cast<const char*>(body), qsizetype(bodySize))});
        }
        at += length;
    }
    return pictures;
}

void Forget(IconRef icon) {
    Live().erase(icon);
    delete icon;
}

bool Installed() {
    static bool done = [] {
        hitoolbox::SetIconRenderer(&hitoolbox::RenderIcon);
        return true;
    }();
    return done;
}

} // namespace

OSErr RegisterIconRefFromResource(OSType creator, OSType iconType, const FSSpec* resourceFile,
                                  SInt16 resourceID, IconRef* theIconRef) {
    if (!resourceFile || !theIconRef)
        return paramErr;
    // Controls get their renderer with the first registration, before any IconRef exists; the
    // static makes this happen once.
    Installed();
    auto key = std::make_pair(creator, iconType);
    auto it = Registry().find(key);
    if (it != Registry().end()) {
        ++it->second->owners;
        *theIconRef = it->second;
        return noErr;
    }
    short previous = CurResFile();
    short file = FSpOpenResFile(resourceFile, fsRdPerm);
    if (file < 0)
        return ResError();
    Handle h = Get1Resource('icns', resourceID);
    // The error is taken before UseResFile, whose own result would replace it. A missing handle
    // without an error still ends as noSuchIconErr, through the empty pictures.
    OSErr err = h ? OSErr(noErr) : ResError();
    std::vector<std::pair<int, QByteArray>> pictures;
    if (h)
        pictures = ReadFamily(reinterpret_cast<const UInt8*>(*h), std::size_t(GetHandleSize(h)));
    UseResFile(previous);
    if (err != noErr)
        return err;
    if (pictures.empty())
        return noSuchIconErr;
    auto* icon = new OpaqueIconRef;
    icon->pictures = std::move(pictures);
    icon->creator = creator;
    icon->type = iconType;
    Live().insert(icon);
    Registry()[key] = icon;
    *theIconRef = icon;
    return noErr;
}

OSErr GetIconRef(SInt16, OSType creator, OSType iconType, IconRef* theIconRef) {
    if (!theIconRef)
        return paramErr;
    auto it = Registry().find({creator, iconType});
    if (it == Registry().end())
        return noSuchIconErr;
    ++it->second->owners;
    *theIconRef = it->second;
    return noErr;
}

OSErr AcquireIconRef(IconRef theIconRef) {
    if (!Live().count(theIconRef))
        return invalidIconRefErr;
    ++theIconRef->owners;
    return noErr;
}

OSErr ReleaseIconRef(IconRef theIconRef) {
    if (!Live().count(theIconRef))
        return invalidIconRefErr;
    // Stops at zero instead of wrapping to 65535. A registered icon with no owners stays for the
    // next GetIconRef.
    if (theIconRef->owners > 0)
        --theIconRef->owners;
    if (theIconRef->owners == 0 && !theIconRef->registered)
        Forget(theIconRef);
    return noErr;
}

OSErr GetIconRefOwners(IconRef theIconRef, UInt16* owners) {
    if (!Live().count(theIconRef) || !owners)
        return invalidIconRefErr;
    *owners = theIconRef->owners;
    return noErr;
}

OSErr UnregisterIconRef(OSType creator, OSType iconType) {
    auto it = Registry().find({creator, iconType});
    if (it == Registry().end())
        return noSuchIconErr;
    IconRef icon = it->second;
    // The pointer was copied out first, because erasing ends the iterator. With the flag cleared,
    // the last ReleaseIconRef deletes the icon.
    Registry().erase(it);
    icon->registered = false;
    if (icon->owners == 0)
        Forget(icon);
    return noErr;
}

namespace hitoolbox {

bool RenderIcon(IconRef icon, int size, UInt8* argb, long rowBytes) {
    if (!Live().count(icon) || size <= 0 || !argb || rowBytes < long(size) * 4)
        return false;
    const QByteArray* best = nullptr;
    int bestWidth = 0;
    for (const auto& [width, png] : icon->pictures) {
        // With widths 16, 32 and 128 and a size of 24, 16 is taken first, 32 replaces it as
        // larger, and 128 loses to 32. For a size of 200, 128 wins as the largest.
        bool better =
            !best || (bestWidth < size ? width > bestWidth : (width >= size && width < bestWidth));
        if (better) {
            best = &png;
            bestWidth = width;
        }
    }
    if (!best)
        return false;
    QImage image = QImage::fromData(*best, "PNG");
    if (image.isNull())
        return false;
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (image.width() != size || image.height() != size)
        image = image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (int y = 0; y < size; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        UInt8* out = argb + long(y) * rowBytes;
        for (int x = 0; x < size; ++x, out += 4) {
            // A QRgb is an integer whose bytes lie in machine order, so the channels are written
            // one by one. Padding past size * 4 in a row is left alone.
            out[0] = UInt8(qAlpha(in[x]));
            out[1] = UInt8(qRed(in[x]));
            out[2] = UInt8(qGreen(in[x]));
            out[3] = UInt8(qBlue(in[x]));
        }
    }
    return true;
}

} // namespace hitoolbox
