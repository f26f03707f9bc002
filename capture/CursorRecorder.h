// Samples of the mouse cursor: its image (fetched only when it changed), hot spot and location,
// each with the time since the recorder was started.
#pragma once

#include "platform/base/MacTypes.h"
#include "platform/files/Files.h"
#include "platform/process/Timing.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/screen/WindowServer.h"

#include <memory>
#include <vector>

struct CursorSample {
    AbsoluteTime time = 0; // since the recorder's start
    UInt32 seed = 0;       // cursor seed of the image; 0 when the cursor had not changed
    UInt32 imageSize = 0;  // bytes of the image, 0 when none
    UInt32 rowBytes = 0;
    UInt32 depth = 0; // bits per pixel of the image
    UInt32 components = 0;
    UInt32 bitsPerComponent = 0;
    CGRect cursorRect = {}; // the image's own rectangle
    CGPoint hotSpot = {};
    CGPoint location = {}; // mouse position in screen coordinates
    // 4-byte pixels, bytes B, G, R, A in memory; owned by this sample (copies copy the bytes).
    std::unique_ptr<UInt8[]> image;

    CursorSample() = default;
    CursorSample(const CursorSample& other);
    CursorSample& operator=(const CursorSample& other);
    CursorSample(CursorSample&&) = default;
    CursorSample& operator=(CursorSample&&) = default;

    bool HasImage() const { return image != nullptr && imageSize != 0; }
    // Whether the image holds every pixel its rectangle promises, 4 bytes each.
    bool ImageFits() const;
};

class CursorRecorder {
public:
    CursorRecorder();
    ~CursorRecorder();
    CursorRecorder(const CursorRecorder&) = delete;
    CursorRecorder& operator=(const CursorRecorder&) = delete;

    // Stores the connection used for the cursor calls and deletes all samples.
    void SetConnection(CGSConnection connection);
    void Clear();
    // Resets the clock and the last seed; true.
    bool Start();
    // Takes one sample; false when the cursor's image could not be fetched (the sample is kept,
    // without image). The optional outputs receive the location truncated to integers.
    bool Sample(int* outX = nullptr, int* outY = nullptr);
    // The first sample at least `milliseconds` after the start. When none is that late: the
    // latest sample with an image (or null), and with outCopy, a copy of it carrying the time,
    // location and seed of the last sample.
    const CursorSample* FindAt(UInt32 milliseconds, CursorSample* outCopy = nullptr) const;

    // The sample's image as a 32-bit offscreen over its cursor rectangle, and an 8-bit mask in
    // the grey table (index = alpha) over the same rectangle. Offscreens passed in are disposed
    // first. False, with both null, when the sample has no usable image or an offscreen cannot
    // be made.
    static bool MakeCursorGWorlds(const CursorSample& sample, GWorldPtr* image, GWorldPtr* mask,
                                  CTabHandle greyTable);

    // Writes the cursor track block at the fork's current position, in the machine's byte order:
    // the tag 2, a 64-bit length (of the block from the length field on, patched once the block
    // is complete), then per sample a 67-byte record (time to location, 64 bytes, and 3 zero
    // bytes) followed by its image bytes when it has an image. The fork is left positioned at its
    // end. False when a write fails.
    bool WriteTrack(FSIORefNum fork) const;

    size_t Count() const { return samples_.size(); }
    const CursorSample& At(size_t index) const { return *samples_[index]; }

private:
    std::vector<std::unique_ptr<CursorSample>> samples_;
    CGSConnection connection_ = 0;
    AbsoluteTime start_ = 0;
    UInt32 lastSeed_ = 0;
};
