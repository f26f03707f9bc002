// The SWF still: one frame showing the picture as a bitmap-filled rectangle.
#include "app/StillOutput.h"
#include "app/StillOutputFiles.h"

#include "foundation/Files.h"
#include "foundation/Paths.h"
#include "platform/quickdraw/QuickDraw.h"
#include "swf/SwfBitmap.h"
#include "swf/SwfFileWriter.h"
#include "swf/SwfPlacement.h"
#include "swf/SwfShape.h"

#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr SI32 kTwipsPerPixel = 20;
constexpr UI16 kBitmapId = 1;
constexpr UI16 kShapeId = 2;

// The pixel size of the main screen; 0 when there is none.
int MainScreenPixelSize() {
    GDHandle device = GetMainDevice();
    if (!device || !*device || !(*device)->gdPMap || !*(*device)->gdPMap) {
        return 0;
    }
    return (*(*device)->gdPMap)->pixelSize;
}

// The lossless depth for a colour mode: 256 colours give the palette bitmap, thousands the
// 15-bit one, an unchanged picture follows the screen.
int LosslessDepth(SInt32 colorMode) {
    switch (colorMode) {
    case kColorMode256:
        return 8;
    case kColorModeThousands:
        return 15;
    case kColorModeUnchanged: {
        int depth = MainScreenPixelSize();
        if (depth == 0) {
            return 24;
        }
        return depth == 16 ? 15 : depth;
    }
    default:
        return 24;
    }
}

} // namespace

bool StillOutput::SaveSwf(const WideString& path, const Image& image, bool lossless) {
    UInt32 width = image.GetWidth();
    UInt32 height = image.GetHeight();
    const UInt8* pixels = image.GetPixels();
    if (!image.HasPixels()) {
        return false;
    }
    // The bitmap builders take three bytes a pixel.
    std::vector<UInt8> rgb;
    if (image.GetBitsPerPixel() == 32) {
        size_t count = size_t(width) * height;
        rgb.resize(count * 3);
        for (size_t i = 0; i < count; ++i) {
            rgb[i * 3] = pixels[i * 4];
            rgb[i * 3 + 1] = pixels[i * 4 + 1];
            rgb[i * 3 + 2] = pixels[i * 4 + 2];
        }
        pixels = rgb.data();
    }

    // The bitmap comes first: when none can be made, no file is touched.
    SwfBitmapBuilder builder;
    builder.Init();
    CharacterTag* bitmap =
        lossless ? builder.BuildLossless(pixels, width, height, LosslessDepth(options_.colorMode))
                 : builder.BuildJpeg(pixels, width, height, options_.jpegQuality);
    if (!bitmap) {
        return false;
    }
    std::unique_ptr<CharacterTag> owned(bitmap);

    SI32 sw = SI32(width) * kTwipsPerPixel;
    SI32 sh = SI32(height) * kTwipsPerPixel;
    // Written like every other format: into a temporary file beside the target, which takes
    // the target's name only once it is whole, so that a failed write leaves an old file as it
    // was.
    const bool saved = WriteThroughTemporaryFile(
        path,
        [&](const WideString& temporary, const std::string&) {
            SwfFileWriter writer(false);
            writer.SetMovieProperties(UI32(sw), UI32(sh), 12.0f, 5);
            if (!writer.OpenExisting(temporary)) {
                return false;
            }
            owned->SetCharacterId(kBitmapId);
            writer.WriteTag(std::move(owned));
            writer.WriteTag(MakeBitmapFillShape(kShapeId, kBitmapId, sw, sh));
            auto place = std::make_unique<PlaceObject2Tag>();
            place->SetCharacterId(kShapeId);
            place->depth = 1;
            writer.WriteTag(std::move(place));
            writer.WriteTag(std::make_unique<ShowFrameTag>());
            writer.WriteTag(std::make_unique<EndTag>());
            // A length of 0: something did not reach the disk.
            return writer.Finish() != 0;
        },
        replace_);
    builder.Reset();
    if (saved) {
        // The movie's own type and creator, as a file the SWF writer creates gets them.
        const std::string native = PathToNative(path);
        FSRef ref;
        if (FSPathMakeRef(reinterpret_cast<const UInt8*>(native.c_str()), &ref, nullptr) == noErr) {
            SetFileTypeAndCreator(ref, 'SWF2', 'SWFL');
        }
    }
    return saved;
}
