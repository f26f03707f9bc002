#include "media/WatermarkPicture.h"

#include "imaging/Watermark.h"
#include "media/QuickTimeMovie.h"

bool ReadWatermarkPicture(const WideString& path, Image& picture) {
    QuickTimeMovie movie;
    if (!movie.OpenFile(path)) {
        return false;
    }
    int pictureWidth = 0, pictureHeight = 0;
    movie.GetSize(pictureWidth, pictureHeight);
    // A picture that opens with an empty box has nothing to show.
    if (pictureWidth <= 0 || pictureHeight <= 0) {
        return false;
    }
    return movie.GrabFrame(0, picture, nullptr, 24) && picture.HasPixels();
}

void UseMovieHelperForWatermarks() {
    Watermark::SetPictureReader(&ReadWatermarkPicture);
}
