/*
 * Collects cursor samples in the order taken and gives them back by time, as a pair of offscreens,
 * or as a block in an open fork. Start sets the zero of the clock, and each Sample call appends
 * one entry to samples_, with an image only when the cursor seed has changed. FindAt and
 * WriteTrack walk that list from the front. Start leaves the list alone; Clear and SetConnection
 * empty it, which also ends the life of the pointers FindAt returned.
 */
#include "capture/CursorRecorder.h"

#include "capture/WindowServerCalls.h"
#include "platform/Owners.h"

#include <cstring>
#include <utility>
#include <new>

CursorSample::CursorSample(const CursorSample& other) {
    *this = other;
}

CursorSample& CursorSample::operator=(const CursorSample& other) {
    if (this == &other)
        return *this;
    time = other.time;
    seed = other.seed;
    imageSize = other.imageSize;
    rowBytes = other.rowBytes;
    depth = other.depth;
    components = other.components;
    bitsPerComponent = other.bitsPerComponent;
    cursorRect = other.cursorRect;
    hotSpot = other.hotSpot;
    location = other.location;
    image.reset();
    if (other.image && other.imageSize) {
        image.reset(new (std::nothrow) UInt8[other.imageSize]);
        // When memory runs out the copy keeps its geometry but has no image; the size of 0 keeps a
        // written record from announcing bytes that do not follow.
        if (image)
            std::memcpy(image.get(), other.image.get(), other.imageSize);
        else
            imageSize = 0;
    }
    return *this;
}

CursorRecorder::CursorRecorder() = default;

CursorRecorder::~CursorRecorder() {
    Clear();
}

void CursorRecorder::SetConnection(CGSConnection connection) {
    connection_ = connection;
    Clear();
}

void CursorRecorder::Clear() {
    samples_.clear();
}

bool CursorRecorder::Start() {
    lastSeed_ = 0;
    start_ = UpTime();
    return true;
}

// The image must hold `height` rows of `width` 4-byte pixels `rowBytes` apart.
bool CursorSample::ImageFits() const {
    const CursorSample& s = *this;
    if (s.depth != 32 || s.cursorRect.size.width < 0 || s.cursorRect.size.height < 0)
        return false;
    const UInt64 width = UInt64(s.cursorRect.size.width);
    const UInt64 height = UInt64(s.cursorRect.size.height);
    if (width == 0 || height == 0)
        return false;
    if (UInt64(s.rowBytes) < width * 4)
        return false;
    // The last row needs only its pixels, not its padding: 16 by 16 pixels with 80 bytes per row
    // need 80 * 15 + 64 = 1264 bytes. The 64-bit products keep large row sizes from wrapping.
    return UInt64(s.rowBytes) * (height - 1) + width * 4 <= s.imageSize;
}

bool CursorRecorder::Sample(int* outX, int* outY) {
    auto sample = std::make_unique<CursorSample>();
    sample->time = SubAbsoluteFromAbsolute(UpTime(), start_);
    CGSGetCurrentCursorLocation(connection_, &sample->location);
    if (outX)
        *outX = int(sample->location.x);
    if (outY)
        *outY = int(sample->location.y);
    // The vector holds pointers, so this reference stays good after the move. Adding the sample
    // before the image is fetched keeps its time and location when a later step fails.
    CursorSample& s = *sample;
    samples_.push_back(std::move(sample));

    const UInt32 seed = UInt32(CGSCurrentCursorSeed());
    // An unchanged seed is a success without an image. A seed of 0 right after Start also lands
    // here; CGSCurrentCursorSeed returns 0 when its function cannot be found.
    if (seed == lastSeed_)
        return true;
    s.seed = seed;
    int size = 0;
    if (CGSGetGlobalCursorDataSize(connection_, &size) != 0 || size <= 0)
        return false;
    std::unique_ptr<UInt8[]> image(new (std::nothrow) UInt8[size_t(size)]());
    if (!image)
        return false;
    int delivered = size;
    int rowBytes = 0, depth = 0, components = 0, bitsPerComponent = 0;
    if (CGSGetGlobalCursorData(connection_, image.get(), &delivered, &rowBytes, &s.cursorRect,
                               &s.hotSpot, &depth, &components, &bitsPerComponent) != 0)
        return false;
    // A delivered count outside 1 to size becomes 0, which ImageFits rejects, so a kept imageSize
    // never exceeds the buffer.
    s.imageSize = UInt32(delivered > 0 && delivered <= size ? delivered : 0);
    s.rowBytes = UInt32(rowBytes > 0 ? rowBytes : 0);
    s.depth = UInt32(depth > 0 ? depth : 0);
    s.components = UInt32(components > 0 ? components : 0);
    s.bitsPerComponent = UInt32(bitsPerComponent > 0 ? bitsPerComponent : 0);
    if (!s.ImageFits()) {
        // An image that does not hold what its rectangle promises is not kept: painting it
        // would read beyond it.
        s.imageSize = 0;
        return false;
    }
    s.image = std::move(image);
    // Remembered only once the image is stored, so after a failed fetch the next Sample with the
    // same seed tries again.
    lastSeed_ = seed;
    return true;
}

// With an image at 0 ms and none at 40 and 80 ms, a request for 50 returns the sample at 80 and
// leaves outCopy untouched. A request for 100 returns the sample at 0, while outCopy gets its
// image with the time, location and seed of the one at 80.
const CursorSample* CursorRecorder::FindAt(UInt32 milliseconds, CursorSample* outCopy) const {
    const CursorSample* withImage = nullptr;
    for (const auto& s : samples_) {
        if (s->HasImage())
            withImage = s.get();
        const UInt64 ms = AbsoluteToNanoseconds(s->time) / 1000000u;
        if (UInt32(ms) >= milliseconds)
            return s.get();
    }
    if (outCopy && withImage) {
        *outCopy = *withImage;
        const CursorSample& last = *samples_.back();
        outCopy->time = last.time;
        outCopy->location = last.location;
        outCopy->seed = last.seed;
    }
    return withImage;
}

bool CursorRecorder::MakeCursorGWorlds(const CursorSample& sample, GWorldPtr* image,
                                       GWorldPtr* mask, CTabHandle greyTable) {
    if (!image || !mask)
        return false;
    // What the two slots held is released first; they are filled only on success.
    GWorldOwner(std::exchange(*image, nullptr)).reset();
    GWorldOwner(std::exchange(*mask, nullptr)).reset();
    if (!sample.HasImage() || !sample.ImageFits() || !greyTable)
        return false;
    const int x = int(sample.cursorRect.origin.x);
    const int y = int(sample.cursorRect.origin.y);
    const int width = int(sample.cursorRect.size.width);
    const int height = int(sample.cursorRect.size.height);
    // A Rect is top, left, bottom, right: origin (10, 20) and size 16 by 16 give {20, 10, 36, 26}.
    const Rect bounds{short(y), short(x), short(y + height), short(x + width)};
    GWorldOwner imageWorld;
    GWorldOwner maskWorld;
    if (NewGWorld(imageWorld.out(), short(sample.depth), &bounds, nullptr, nullptr, 0) != noErr ||
        NewGWorld(maskWorld.out(), 8, &bounds, greyTable, nullptr, 0) != noErr)
        return false;
    PixMapHandle ipm = GetGWorldPixMap(imageWorld.get());
    PixMapHandle mpm = GetGWorldPixMap(maskWorld.get());
    // Locked before the base addresses are read, because unlocked pixels may move; both pointers
    // are good only until the unlocking below.
    LockPixels(ipm);
    LockPixels(mpm);
    UInt8* ibase = reinterpret_cast<UInt8*>(GetPixBaseAddr(ipm));
    UInt8* mbase = reinterpret_cast<UInt8*>(GetPixBaseAddr(mpm));
    const long irow = GetPixRowBytes(ipm);
    const long mrow = GetPixRowBytes(mpm);
    const UInt8* src = sample.image.get();
    const int bytesPerPixel = int(sample.depth / 8);
    for (int r = 0; r < height; ++r) {
        const UInt8* s = src + size_t(r) * sample.rowBytes;
        UInt8* d = ibase + r * irow;
        UInt8* m = mbase + r * mrow;
        for (int c = 0; c < width; ++c) {
            // The window server's little-endian word B, G, R, A becomes A, R, G, B.
            const UInt8* p = s + 4 * c;
            d[4 * c] = p[3];
            d[4 * c + 1] = p[2];
            d[4 * c + 2] = p[1];
            d[4 * c + 3] = p[0];
            // ImageFits allowed only depth 32, so bytesPerPixel is 4 and this is the alpha byte
            // p[3]. Source bytes 10, 20, 30, 255 give 255, 30, 20, 10 in the image and 255 in the
            // mask.
            m[c] = s[c * bytesPerPixel + 3];
        }
    }
    UnlockPixels(ipm);
    UnlockPixels(mpm);
    *image = imageWorld.release();
    *mask = maskWorld.release();
    return true;
}

namespace {

// Uses memcpy because p need not be aligned for T, and moves p past the value, so the order of the
// Put calls is the layout of the record.
template <typename T> void Put(UInt8*& p, const T& value) {
    std::memcpy(p, &value, sizeof value);
    p += sizeof value;
}

bool WriteAll(FSIORefNum fork, const void* data, size_t size) {
    ByteCount written = 0;
    return FSWriteFork(fork, fsAtMark, 0, ByteCount(size), data, &written) == noErr &&
           written == size;
}

} // namespace

bool CursorRecorder::WriteTrack(FSIORefNum fork) const {
    SInt64 start = 0;
    if (FSGetForkPosition(fork, &start) != noErr)
        return false;
    const UInt32 tag = 2;
    UInt64 length = 0;
    if (!WriteAll(fork, &tag, sizeof tag) || !WriteAll(fork, &length, sizeof length))
        return false;
    for (const auto& s : samples_) {
        UInt8 record[67] = {};
        UInt8* p = record;
        Put(p, s->time);
        Put(p, s->seed);
        Put(p, s->imageSize);
        Put(p, s->rowBytes);
        Put(p, s->depth);
        Put(p, s->components);
        Put(p, s->bitsPerComponent);
        Put(p, s->cursorRect.origin.x);
        Put(p, s->cursorRect.origin.y);
        Put(p, s->cursorRect.size.width);
        Put(p, s->cursorRect.size.height);
        Put(p, s->hotSpot.x);
        Put(p, s->hotSpot.y);
        Put(p, s->location.x);
        Put(p, s->location.y);
        if (!WriteAll(fork, record, sizeof record))
            return false;
        if (s->HasImage() && !WriteAll(fork, s->image.get(), s->imageSize))
            return false;
    }
    SInt64 end = 0;
    if (FSGetForkPosition(fork, &end) != noErr)
        return false;
    const SInt64 lengthAt = start + SInt64(sizeof tag);
    // With start at 100 the length field sits at 104; one sample without an image ends the block
    // at 104 + 8 + 67 = 179, so the length is 75.
    length = UInt64(end - lengthAt);
    ByteCount written = 0;
    if (FSWriteFork(fork, fsFromStart, lengthAt, sizeof length, &length, &written) != noErr ||
        written != sizeof length)
        return false;
    // Patching the length moved the mark back into the block, so it is set to the end again.
    return FSSetForkPosition(fork, fsFromLEOF, 0) == noErr;
}
