#include "app/StillOutput.h"

bool StillOutput::Save(const WideString& path, Image& image, bool process) {
    if (process) {
        Process(image);
    }
    return Write(path, image);
}

bool StillOutput::Write(const WideString& path, const Image& image) {
    switch (options_.format) {
    case kImageFormatBmp:
        typeCode_ = 'BMPf';
        return SaveWithGraphicsExport(path, image, 'BMPf');
    case kImageFormatGif:
        typeCode_ = 'GIFf';
        return SaveGif(path, image);
    case kImageFormatJpeg:
        typeCode_ = 'JPEG';
        return SaveJpeg(path, image);
    case kImageFormatPdf:
        typeCode_ = 'PDF ';
        return SavePdf(path, image);
    case kImageFormatPng:
        typeCode_ = 'PNGf';
        return SaveWithGraphicsExport(path, image, 'PNGf');
    case kImageFormatPhotoshop:
        typeCode_ = '8BPS';
        return SaveWithGraphicsExport(path, image, '8BPS');
    case kImageFormatSwfJpeg:
        typeCode_ = 'SWFL';
        return SaveSwf(path, image, false);
    case kImageFormatSwfLossless:
        typeCode_ = 'SWFL';
        return SaveSwf(path, image, true);
    case kImageFormatTarga:
        typeCode_ = 'TPIC';
        return SaveWithGraphicsExport(path, image, 'TPIC');
    case kImageFormatTiff:
        typeCode_ = 'TIFF';
        return SaveWithGraphicsExport(path, image, 'TIFF');
    case kImageFormatPict:
    default:
        typeCode_ = 'PICT';
        return SaveWithGraphicsExport(path, image, 'PICT');
    }
}
