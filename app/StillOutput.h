// Post-processing of one captured still and its saving in the chosen output format.
#pragma once

#include "app/ImageFormatCode.h"
#include "foundation/WideString.h"
#include "imaging/Image.h"
#include "imaging/Watermark.h"
#include "platform/base/MacTypes.h"

class Settings;

// Border modes of the still output.
enum : SInt32 {
    kBorderNone = 0,
    kBorderNormalWindow = 1,
    kBorderSquareWindow = 2,
    kBorderRoundWindow = 3,
    kBorderDropShadow = 4,
    kBorderFadeToWhite = 5,
    kBorderFadeToBlack = 6,
    kBorderFadeToColor = 7,
};

// Colour modes of the still output.
enum : SInt32 {
    kColorModeUnchanged = 0,
    kColorModeBlackWhite = 1,
    kColorModeGrayscale = 2,
    kColorMode256 = 3,
    kColorModeThousands = 4,
    kColorModeMillions = 5,
};

// The still-output options copied from the settings for one capture.
struct OutputSettings {
    SInt32 format = kImageFormatJpeg;
    SInt32 borderMode = kBorderNone;
    SInt32 colorMode = kColorModeUnchanged;
    UInt32 borderColor = 0;            // 0xBBGGRR: the colour edges fade to in border mode 7
    UInt32 backgroundColor = 0xFFFFFF; // fills the border canvas around the window shapes
    SInt32 borderSize = 10;
    SInt32 jpegQuality = 80;
    SInt32 outputWidth = 100;
    SInt32 outputHeight = 100;
    SInt32 thumbnailWidth = 80;
    SInt32 thumbnailHeight = 80;
    Watermark watermark;
    SInt32 watermarkWidth = 1;
    SInt32 watermarkHeight = 1;
    SInt32 watermarkX = 0;
    SInt32 watermarkY = 0;
    UInt32 transparentColor = 0;
    WideString watermarkPath;
    bool useTransparentColor = false;
    bool watermarkOn = false;

    // Copies every still option from the settings.
    void CopyFromSettings(const Settings& settings);
};

class StillOutput {
public:
    StillOutput() = default;
    ~StillOutput() = default;

    StillOutput(const StillOutput&) = delete;
    StillOutput& operator=(const StillOutput&) = delete;

    OutputSettings& GetOptions() { return options_; }
    const OutputSettings& GetOptions() const { return options_; }
    // Mac file type of the file written last; 0 before any save.
    OSType GetTypeCode() const { return typeCode_; }
    SInt32 GetTargetWidth() const { return targetWidth_; }
    SInt32 GetTargetHeight() const { return targetHeight_; }

    // Sets the output size and the size Process resizes to.
    void SetOutputSize(SInt32 width, SInt32 height);
    // The size Process resizes to, without touching the output size (the caller sets it to the
    // copied output size after CopyFromSettings).
    void SetTargetSize(SInt32 width, SInt32 height);

    // The post-processing chain, in place: colour change, border or drop shadow, resize with
    // sharpening, edge fade, watermark.
    void Process(Image& image);
    // The border canvas of modes 1 to 4: the image becomes the picture on a shadowed canvas
    // 20 pixels wider and higher.
    bool ApplyBorder(Image& image);
    // Pastes the image into the canvas at x, y in the shape of the border mode.
    void PasteInFrame(const Image& image, Image& canvas, int x, int y) const;
    void ApplyFadeEdge(Image& image, UInt32 colour);

    // Whether a save may replace an existing file of its name (a name the user chose to
    // replace); otherwise a taken name makes the save fail and keeps that file. On by default.
    void SetReplaceExisting(bool replace) { replace_ = replace; }

    // Post-processes the image when process is set, then writes it in the chosen format.
    bool Save(const WideString& path, Image& image, bool process);
    // Writes the image as it stands in the chosen format (Save without the post-processing).
    bool Write(const WideString& path, const Image& image);

    // The format writers.
    bool SaveWithGraphicsExport(const WideString& path, const Image& image, OSType subtype);
    bool SavePdf(const WideString& path, const Image& image);
    bool SaveGif(const WideString& path, const Image& image);
    bool SaveJpeg(const WideString& path, const Image& image);
    bool SaveSwf(const WideString& path, const Image& image, bool lossless);
    bool SaveThumbnail(const WideString& path, Image& image, bool process);

private:
    OSType typeCode_ = 0;
    OutputSettings options_;
    SInt32 targetWidth_ = 100;
    SInt32 targetHeight_ = 100;
    bool replace_ = true;
};
