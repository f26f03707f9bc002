// The watermark picture laid over every captured still: size, position, opacity and an optional
// transparent (key) colour whose pixels are left out.
#pragma once

#include "foundation/WideString.h"
#include "imaging/Image.h"

#include <memory>

class Watermark {
public:
    Watermark();
    ~Watermark();

    Watermark(const Watermark&) = delete;
    Watermark& operator=(const Watermark&) = delete;

    // Every setting back to its default (the pictures and the mask stay).
    void SetDefaults();
    // Opens the picture file and takes its first frame as the picture; width or height below 1
    // take the picture's own. False, with the watermark unchanged, when the file cannot be read
    // as a picture or its picture is empty.
    bool LoadImage(const WideString& path, int width, int height, UInt32 transparentColour);
    // What LoadImage reads picture files with: the 24-bit picture of the file at the path into
    // picture, false when it cannot be read or is empty. Pictures are read through the movie
    // helper (media/WatermarkPicture.h), a layer above this one, which the program installs here
    // at start-up; until a reader is installed no picture file loads.
    using PictureReader = bool (*)(const WideString& path, Image& picture);
    static void SetPictureReader(PictureReader reader);
    // Takes a copy of the image as the source picture and brings it to width x height (below 1:
    // the image's own). False when the image has no pixels or is not 24-bit.
    bool SetPicture(const Image& image, int width, int height, UInt32 transparentColour);
    // Resamples the picture to the size (each at least 1) and rebuilds the mask.
    bool SetSize(int width, int height);
    void SetKeepAspect(bool keep);
    void SetTransparentColor(UInt32 colour);
    void SetUseTransparentColor(bool use) { useTransparentColour_ = use; }
    // Clamped to 0 (invisible) .. 255 (opaque).
    void SetOpacity(int opacity);
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool SetX(int x);
    bool SetY(int y);
    void SetPosition(int x, int y);
    void SetFrameSize(int width, int height);
    // 0 left/top, 1 centre, 2 right/bottom of the frame; other values leave the offset.
    void SetHAlign(int alignment);
    void SetVAlign(int alignment);
    Watermark& Assign(const Watermark& other);

    // Rebuilds the mask from the source picture and the transparent colour at the current size.
    void BuildMask();
    // Blends the picture onto the 24-bit frame at x, y with the opacity (and the mask when the
    // transparent colour is in use), clipped to the frame.
    void CompositeOnto(Image& frame) const;

    const Image& GetPicture() const { return picture_; }
    const Image& GetSourcePicture() const { return sourcePicture_; }
    const WideString& GetPath() const { return path_; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int GetX() const { return x_; }
    int GetY() const { return y_; }
    int GetFrameWidth() const { return frameWidth_; }
    int GetFrameHeight() const { return frameHeight_; }
    int GetHAlign() const { return hAlign_; }
    int GetVAlign() const { return vAlign_; }
    int GetOpacity() const { return opacity_; }
    UInt32 GetTransparentColor() const { return transparentColour_; }
    bool GetUseTransparentColor() const { return useTransparentColour_; }
    bool GetKeepAspect() const { return keepAspect_; }
    bool GetEnabled() const { return enabled_; }
    const UInt8* GetMask() const { return mask_.get(); }

private:
    // Brings the picture to the current size from the source picture.
    bool ResamplePicture();

    Image picture_;
    Image sourcePicture_;
    WideString path_;
    int width_ = 1;
    int height_ = 1;
    int x_ = 0;
    int y_ = 0;
    int frameWidth_ = 1;
    int frameHeight_ = 1;
    int hAlign_ = 0;
    int vAlign_ = 0;
    int opacity_ = 255;
    UInt32 transparentColour_ = 0;
    bool useTransparentColour_ = false;
    bool keepAspect_ = true;
    bool enabled_ = false;
    std::unique_ptr<UInt8[]> mask_;
    std::size_t maskCapacity_ = 0;
};
