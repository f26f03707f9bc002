// Watermark pictures are read through the movie helper, so every picture kind the movie
// toolbox opens can be a watermark.
#include "imaging/Watermark.h"
#include "media/QuickTimeMovie.h"

bool Watermark::LoadImage(const WideString& path, int width, int height, UInt32 transparentColour) {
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
    Image frame;
    if (!movie.GrabFrame(0, frame, nullptr, 24) || !frame.HasPixels()) {
        return false;
    }
    if (!SetPicture(frame, width, height, transparentColour)) {
        return false;
    }
    m_path = path;
    return true;
}
