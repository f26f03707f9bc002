// The output format number shared by the settings, the format pop-ups and the still output.
#pragma once

#include "platform/base/MacTypes.h"

enum ImageFormatCode : SInt32 {
    kImageFormatBmp = 0,
    kImageFormatGif = 1,
    kImageFormatJpeg = 2,
    kImageFormatPdf = 3,
    kImageFormatPict = 4,
    kImageFormatPng = 5,
    kImageFormatPhotoshop = 6,
    kImageFormatSwfJpeg = 7,
    kImageFormatSwfLossless = 8,
    kImageFormatTarga = 9,
    kImageFormatTiff = 10,
};
