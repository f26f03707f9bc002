#include "app/StillOutput.h"

bool StillOutput::Save(const WideString& path, Image& image, bool process) {
    if (process) {
        Process(image);
    }
    switch (m_options.format) {
    case kImageFormatBmp:
        m_typeCode = 'BMPf';
        return SaveWithGraphicsExport(path, image, 'BMPf');
    case kImageFormatGif:
        m_typeCode = 'GIFf';
        return SaveGif(path, image);
    case kImageFormatJpeg:
        m_typeCode = 'JPEG';
        return SaveJpeg(path, image);
    case kImageFormatPdf:
        m_typeCode = 'PDF ';
        return SavePdf(path, image);
    case kImageFormatPng:
        m_typeCode = 'PNGf';
        return SaveWithGraphicsExport(path, image, 'PNGf');
    case kImageFormatPhotoshop:
        m_typeCode = '8BPS';
        return SaveWithGraphicsExport(path, image, '8BPS');
    case kImageFormatSwfJpeg:
        m_typeCode = 'SWFL';
        return SaveSwf(path, image, false);
    case kImageFormatSwfLossless:
        m_typeCode = 'SWFL';
        return SaveSwf(path, image, true);
    case kImageFormatTarga:
        m_typeCode = 'TPIC';
        return SaveWithGraphicsExport(path, image, 'TPIC');
    case kImageFormatTiff:
        m_typeCode = 'TIFF';
        return SaveWithGraphicsExport(path, image, 'TIFF');
    case kImageFormatPict:
    default:
        m_typeCode = 'PICT';
        return SaveWithGraphicsExport(path, image, 'PICT');
    }
}
