// Watermark pictures are read through the movie helper, so every picture kind the movie toolbox
// opens can be a watermark.
#pragma once

#include "foundation/WideString.h"

class Image;

// The first frame of the picture file at the path, 24 bits a pixel, into picture; false when the
// file does not open as a picture or its picture is empty.
bool ReadWatermarkPicture(const WideString& path, Image& picture);

// Makes ReadWatermarkPicture the reader of Watermark::LoadImage.
void UseMovieHelperForWatermarks();
