// The Resource Manager: resource files read whole, checked, and searched along the chain.
//
// File layout (all numbers big-endian):
//   header (16): data offset, map offset, data length, map length (32 bits each)
//   data: for each resource a 32-bit length and its bytes
//   map: a copy of the header (16), 4 + 2 + 2 reserved bytes, type list offset and name list
//        offset (16 bits each, from the map's start); the type list: number of types - 1, then
//        per type its code, number of references - 1 and the offset of its references (from
//        the type list's start); a reference (12 bytes): id, name offset (from the name list,
//        0xFFFF for none), attributes (8 bits), data offset (24 bits, from the data's start),
//        4 reserved bytes; the name list: Pascal strings.

#include "platform/resources/Resources.h"

#include "platform/resources/HandleBlock.h"
#include "platform/resources/MacMemory.h"
#include "platform/resources/ResourceFileInternal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr std::size_t kMaxFileSize = 64u << 20; // far above anything the program ships

thread_local OSErr gResError = noErr;
ResourceSpecResolver gResolver = nullptr;

void Set(OSErr err) {
    gResError = err;
}

UInt32 Be32(const UInt8* p) {
    return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | p[3];
}
UInt16 Be16(const UInt8* p) {
    return UInt16((p[0] << 8) | p[1]);
}

// One reference from the map. loaded is null until the first request, then holds the one handle
// that later requests share. nativeCursor says the bytes behind loaded are already a Cursor in
// native byte order, so it must go back to false whenever loaded is dropped and the entry lives
// on.
struct Entry {
    ResType type = 0;
    short id = 0;
    UInt8 attributes = 0;
    bool hasName = false;
    std::string name;
    std::size_t offset = 0; // of the bytes, in the file
    std::size_t length = 0;
    Handle loaded = nullptr;
    bool nativeCursor = false;
};

// An open file: its raw bytes and the entries Parse builds over them. Loaded handles point back to
// it as their owner, so its address must stay fixed while it is open; Chain holds it by unique_ptr
// for that. entries does not change after Parse, which keeps the pointers from Find and FindLoaded
// valid.
class File final : public mem::ResourceOwner {
public:
    short refNum = 0;
    dev_t device = 0;
    ino_t inode = 0;
    std::vector<UInt8> bytes;
    std::vector<Entry> entries;

    // Reached from DisposeHandle while h is still live. The entry itself stays, so the resource
    // can be loaded again.
    void Detach(Handle h) override {
        for (Entry& e : entries)
            if (e.loaded == h) {
                e.loaded = nullptr;
                e.nativeCursor = false;
            }
    }

    Entry* Find(ResType type, short id) {
        for (Entry& e : entries)
            if (e.type == type && e.id == id)
                return &e;
        return nullptr;
    }

    Entry* FindLoaded(Handle h) {
        for (Entry& e : entries)
            if (e.loaded && e.loaded == h)
                return &e;
        return nullptr;
    }

    // Frees without Detach, since the entries are cleared right here. Pointers the program still
    // holds to these handles are dead afterwards; handles given up by DetachResource are no longer
    // in loaded and survive.
    void ReleaseAll() {
        for (Entry& e : entries)
            if (e.loaded) {
                mem::FreeHandle(e.loaded);
                e.loaded = nullptr;
            }
    }
};

// Checks and indexes a whole resource file; false for anything out of place.
bool Parse(File& f) {
    const std::vector<UInt8>& b = f.bytes;
    const std::size_t size = b.size();
    if (size < 16)
        return false;
    const std::size_t dataOff = Be32(&b[0]), mapOff = Be32(&b[4]);
    const std::size_t dataLen = Be32(&b[8]), mapLen = Be32(&b[12]);
    // Each length is compared with what is left after its offset, so no sum can wrap. With size
    // 100 and dataOff 90, a dataLen of 20 fails because 20 > 10.
    if (dataOff > size || dataLen > size - dataOff || mapOff > size || mapLen > size - mapOff)
        return false;
    // 28 bytes of fixed fields plus the 2-byte type count. The reads at 24 and 26 below rely on
    // this.
    if (mapLen < 30)
        return false;
    const std::size_t mapEnd = mapOff + mapLen;
    const std::size_t typeList = mapOff + Be16(&b[mapOff + 24]);
    const std::size_t nameList = mapOff + Be16(&b[mapOff + 26]);
    if (typeList + 2 > mapEnd)
        return false;
    // The file stores the count less 1. A stored 2 means 3 types, and a stored 0xFFFF means none:
    // 0x10000 cut to 16 bits is 0. The reference counts below work the same way.
    const std::size_t typeCount = std::size_t(UInt16(Be16(&b[typeList]) + 1));
    if (typeList + 2 + typeCount * 8 > mapEnd)
        return false;
    for (std::size_t t = 0; t < typeCount; ++t) {
        const UInt8* te = &b[typeList + 2 + t * 8];
        ResType type = Be32(te);
        std::size_t refCount = std::size_t(UInt16(Be16(te + 4) + 1));
        std::size_t refList = typeList + Be16(te + 6);
        if (refList + refCount * 12 > mapEnd)
            return false;
        for (std::size_t r = 0; r < refCount; ++r) {
            const UInt8* re = &b[refList + r * 12];
            Entry e;
            e.type = type;
            e.id = short(Be16(re));
            UInt16 nameOff = Be16(re + 2);
            e.attributes = re[4];
            std::size_t dataRel = (std::size_t(re[5]) << 16) | (std::size_t(re[6]) << 8) | re[7];
            // The 4-byte length must fit before it is read; the bytes it announces are then
            // checked against the rest. With dataLen 100 and dataRel 90, at most 6 bytes may
            // follow.
            if (dataRel > dataLen || dataLen - dataRel < 4)
                return false;
            std::size_t at = dataOff + dataRel;
            e.length = Be32(&b[at]);
            if (e.length > dataLen - dataRel - 4)
                return false;
            e.offset = at + 4;
            if (nameOff != 0xFFFF) {
                std::size_t n = nameList + nameOff;
                // The order matters: b[n] is the name's length byte, read only once n is known to
                // lie before the map's end.
                if (n >= mapEnd || n + 1 + b[n] > mapEnd)
                    return false;
                e.hasName = true;
                e.name.assign(reinterpret_cast<const char*>(&b[n + 1]), b[n]);
            }
            if (f.Find(e.type, e.id))
                continue; // the first of two equal references wins
            f.entries.push_back(std::move(e));
        }
    }
    return true;
}

std::vector<std::unique_ptr<File>>& Chain() { // oldest first
    static std::vector<std::unique_ptr<File>> chain;
    return chain;
}
// 0 means no current file. Reference numbers start at 1, so IndexOf(0) finds nothing and Search
// ends in resNotFound.
short gCurrent = 0;
short gNextRefNum = 1;

int IndexOf(short refNum) {
    auto& chain = Chain();
    for (std::size_t i = 0; i < chain.size(); ++i)
        if (chain[i]->refNum == refNum)
            return int(i);
    return -1;
}

// Copies the bytes out of the file image on first use. Later requests get the same handle,
// including any changes made to its contents. ResError is set here only on failure; Search sets it
// on success.
Handle Load(File& f, Entry& e) {
    if (e.loaded)
        return e.loaded;
    Handle h = NewHandle(Size(e.length));
    if (!h) {
        Set(memFullErr);
        return nullptr;
    }
    // An empty resource may end exactly at the end of the file, where bytes[offset] would be out
    // of range.
    if (e.length)
        std::memcpy(*h, &f.bytes[e.offset], e.length);
    mem::SetResourceOwner(h, &f);
    e.loaded = h;
    return h;
}

// Goes from the current file towards older ones; files opened after the current one are not
// searched. With 1, 2 and 3 open and 2 current, it tries 2, then 1. The first file that has the
// resource decides: if loading fails there, the result is null with memFullErr, not an older
// file's version.
Handle Search(ResType type, short id, bool onlyCurrent) {
    int start = IndexOf(gCurrent);
    if (start < 0) {
        Set(resNotFound);
        return nullptr;
    }
    auto& chain = Chain();
    for (int i = start; i >= 0; --i) {
        File& f = *chain[std::size_t(i)];
        if (Entry* e = f.Find(type, id)) {
            Handle h = Load(f, *e);
            if (h)
                Set(noErr);
            return h;
        }
        if (onlyCurrent)
            break;
    }
    Set(resNotFound);
    return nullptr;
}

// The file and entry of a loaded resource handle.
File* OwnerOf(Handle h, Entry** entry) {
    // The owner is only compared by address until it is found in the chain, and FindLoaded then
    // confirms that an entry still holds h. Callers may use *entry only when the result is
    // non-null.
    auto* owner = static_cast<File*>(mem::GetResourceOwner(h));
    if (!owner)
        return nullptr;
    for (auto& f : Chain())
        if (f.get() == owner) {
            *entry = f->FindLoaded(h);
            return *entry ? f.get() : nullptr;
        }
    return nullptr;
}

} // namespace

OSErr ResError() {
    return gResError;
}

// The file is read whole and closed again, so the permission plays no part and later changes on
// disk are not seen. On failure the result is -1 and the current file stays as it was.
short OpenResFileAtPath(const char* utf8Path, SInt8) {
    if (!utf8Path || !*utf8Path) {
        Set(paramErr);
        return -1;
    }
    struct stat st {};
    if (stat(utf8Path, &st) != 0 || !S_ISREG(st.st_mode)) {
        Set(fnfErr);
        return -1;
    }
    // Another path or link to an open file has the same device and inode. The file becomes current
    // but keeps its number and its place in the chain. Opens are not counted, so one CloseResFile
    // closes it for everyone who opened it.
    for (auto& f : Chain())
        if (f->device == st.st_dev && f->inode == st.st_ino) {
            gCurrent = f->refNum;
            Set(noErr);
            return f->refNum;
        }
    if (std::size_t(st.st_size) > kMaxFileSize) {
        Set(mapReadErr);
        return -1;
    }
    FILE* in = std::fopen(utf8Path, "rb");
    if (!in) {
        Set(fnfErr);
        return -1;
    }
    std::vector<UInt8> bytes(std::size_t(st.st_size));
    std::size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), in);
    std::fclose(in);
    if (got != bytes.size()) {
        Set(mapReadErr);
        return -1;
    }
    return resources::OpenResourceBytes(std::move(bytes), st.st_dev, st.st_ino);
}

namespace resources {

short OpenResourceBytes(std::vector<UInt8> bytes, dev_t device, ino_t inode) {
    if (bytes.size() > kMaxFileSize) {
        Set(mapReadErr);
        return -1;
    }
    auto file = std::make_unique<File>();
    file->device = device;
    file->inode = inode;
    file->bytes = std::move(bytes);
    // Checked before the file gets a number or joins the chain, so a bad file changes neither the
    // chain nor gCurrent.
    if (!Parse(*file)) {
        Set(mapReadErr);
        return -1;
    }
    file->refNum = gNextRefNum++;
    if (gNextRefNum <= 0)
        gNextRefNum = 1;
    gCurrent = file->refNum;
    Chain().push_back(std::move(file));
    Set(noErr);
    return gCurrent;
}

std::vector<std::pair<ResType, short>> ListResources(short refNum) {
    std::vector<std::pair<ResType, short>> list;
    int i = IndexOf(refNum);
    if (i >= 0)
        for (const Entry& e : Chain()[std::size_t(i)]->entries)
            list.push_back({e.type, e.id});
    return list;
}

} // namespace resources

short FSpOpenResFile(const FSSpec* spec, SInt8 permission) {
    if (!spec) {
        Set(paramErr);
        return -1;
    }
    UInt8 path[PATH_MAX + 1];
    OSErr err = noErr;
    // A resolver replaces the File Manager lookup entirely; if it fails, its error is returned and
    // the lookup below is not tried.
    if (gResolver) {
        err = gResolver(spec, reinterpret_cast<char*>(path), sizeof path);
    } else {
        FSRef ref;
        err = FSpMakeFSRef(spec, &ref);
        if (err == noErr)
            err = OSErr(FSRefMakePath(&ref, path, sizeof path));
    }
    // Ends the string in the last byte, even if a resolver filled the whole buffer.
    path[PATH_MAX] = 0;
    if (err != noErr) {
        Set(err);
        return -1;
    }
    return OpenResFileAtPath(reinterpret_cast<const char*>(path), permission);
}

void SetResourceSpecResolver(ResourceSpecResolver resolver) {
    gResolver = resolver;
}

void CloseResFile(short refNum) {
    int i = IndexOf(refNum);
    if (i < 0) {
        Set(resFNotFound);
        return;
    }
    auto& chain = Chain();
    // Must precede the erase, which destroys the File that these handles name as their owner.
    chain[std::size_t(i)]->ReleaseAll();
    chain.erase(chain.begin() + i);
    // The newest remaining file becomes current, which can be one opened after the closed file:
    // with 1, 2 and 3 open and 2 current, closing 2 selects 3.
    if (gCurrent == refNum)
        gCurrent = chain.empty() ? 0 : chain.back()->refNum;
    Set(noErr);
}

short CurResFile() {
    return gCurrent;
}

void UseResFile(short refNum) {
    // 0 is accepted and leaves no file current, so GetResource finds nothing until a file is
    // selected or opened.
    if (refNum != 0 && IndexOf(refNum) < 0) {
        Set(resFNotFound);
        return;
    }
    gCurrent = refNum;
    Set(noErr);
}

Handle GetResource(ResType theType, short theID) {
    return Search(theType, theID, false);
}

Handle Get1Resource(ResType theType, short theID) {
    return Search(theType, theID, true);
}

void ReleaseResource(Handle theResource) {
    Entry* e = nullptr;
    if (!OwnerOf(theResource, &e)) {
        Set(resNotFound);
        return;
    }
    // Cleared by hand because FreeHandle does not tell the owner. A handle that is not a loaded
    // resource was refused above and is not freed.
    e->loaded = nullptr;
    e->nativeCursor = false;
    mem::FreeHandle(theResource);
    Set(noErr);
}

void DetachResource(Handle theResource) {
    Entry* e = nullptr;
    if (!OwnerOf(theResource, &e)) {
        Set(resNotFound);
        return;
    }
    // The handle lives on as a plain one that the caller must dispose of. The next GetResource
    // loads a separate copy, and a cleared nativeCursor lets GetCursor convert that copy.
    e->loaded = nullptr;
    e->nativeCursor = false;
    mem::SetResourceOwner(theResource, nullptr);
    Set(noErr);
}

// Counts in every open file, whichever is current, so the same type and id in two files counts
// twice. A total of 40000 is reported as 32767.
short CountResources(ResType theType) {
    int n = 0;
    for (auto& f : Chain())
        for (const Entry& e : f->entries)
            n += e.type == theType;
    Set(noErr);
    return short(std::min(n, 32767));
}

void GetResInfo(Handle theResource, short* theID, ResType* theType, Str255 name) {
    Entry* e = nullptr;
    if (!OwnerOf(theResource, &e)) {
        Set(resNotFound);
        return;
    }
    if (theID)
        *theID = e->id;
    if (theType)
        *theType = e->type;
    if (name) {
        // The size fits the length byte because Parse took the name from a Pascal string. An
        // unnamed resource gives length 0.
        name[0] = UInt8(e->name.size());
        std::memcpy(name + 1, e->name.data(), e->name.size());
    }
    Set(noErr);
}

// Converts the shared handle in place, so a later GetResource for the same cursor also sees native
// words.
CursHandle GetCursor(short cursorID) {
    Handle h = GetResource('CURS', cursorID);
    if (!h)
        return nullptr;
    Entry* e = nullptr;
    File* f = OwnerOf(h, &e);
    if (!f || GetHandleSize(h) < Size(sizeof(Cursor))) {
        Set(resNotFound);
        return nullptr;
    }
    // Conversion must happen once per loaded copy. On a little-endian machine, file bytes 12 34
    // become 0x1234, stored as 34 12; a second pass would read them as 0x3412.
    if (!e->nativeCursor) {
        // 16 image words, 16 mask words, then the hot spot's v and h, big-endian in the file.
        Cursor c;
        const auto* p = reinterpret_cast<const UInt8*>(*h);
        for (int i = 0; i < 16; ++i) {
            c.data[i] = Be16(p + 2 * i);
            c.mask[i] = Be16(p + 32 + 2 * i);
        }
        c.hotSpot.v = short(Be16(p + 64));
        c.hotSpot.h = short(Be16(p + 66));
        // Built in c first, since writing straight into the handle would overwrite file words not
        // yet read.
        std::memcpy(*h, &c, sizeof c);
        e->nativeCursor = true;
    }
    return reinterpret_cast<CursHandle>(h);
}
