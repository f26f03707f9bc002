// Saving a still: the post-processing, then the format writer; and the thumbnail.
#include "app/StillOutput.h"

#include "imaging/NeighbourhoodFilters.h"

bool StillOutput::Save(const WideString& path, Image& image, bool process) {
    if (process) {
        Process(image);
    }
    return Write(path, image);
}

bool StillOutput::SaveThumbnail(const WideString& path, Image& image, bool process) {
    if (process)
        Process(image);
    if (options_.thumbnailWidth < 1 || options_.thumbnailHeight < 1)
        return false;
    Image thumbnail;
    if (!thumbnail.CopyFrom(image) ||
        !thumbnail.Resize(UInt32(options_.thumbnailWidth), UInt32(options_.thumbnailHeight)))
        return false;
    // Sharpened twice, also when the thumbnail is larger than the picture.
    for (int pass = 0; pass < 2; ++pass) {
        SharpenFilter sharpen;
        sharpen.Apply(thumbnail);
    }
    return Save(path, thumbnail, false);
}
