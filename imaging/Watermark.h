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
    void SetUseTransparentColor(bool use) { m_useTransparentColour = use; }
    // Clamped to 0 (invisible) .. 255 (opaque).
    void SetOpacity(int opacity);
    void SetEnabled(bool enabled) { m_enabled = enabled; }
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

    const Image& GetPicture() const { return m_picture; }
    const Image& GetSourcePicture() const { return m_sourcePicture; }
    const WideString& GetPath() const { return m_path; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetX() const { return m_x; }
    int GetY() const { return m_y; }
    int GetFrameWidth() const { return m_frameWidth; }
    int GetFrameHeight() const { return m_frameHeight; }
    int GetHAlign() const { return m_hAlign; }
    int GetVAlign() const { return m_vAlign; }
    int GetOpacity() const { return m_opacity; }
    UInt32 GetTransparentColor() const { return m_transparentColour; }
    bool GetUseTransparentColor() const { return m_useTransparentColour; }
    bool GetKeepAspect() const { return m_keepAspect; }
    bool GetEnabled() const { return m_enabled; }
    const UInt8* GetMask() const { return m_mask.get(); }

private:
    // Brings the picture to the current size from the source picture.
    bool ResamplePicture();

    Image m_picture;
    Image m_sourcePicture;
    WideString m_path;
    int m_width = 1;
    int m_height = 1;
    int m_x = 0;
    int m_y = 0;
    int m_frameWidth = 1;
    int m_frameHeight = 1;
    int m_hAlign = 0;
    int m_vAlign = 0;
    int m_opacity = 255;
    UInt32 m_transparentColour = 0;
    bool m_useTransparentColour = false;
    bool m_keepAspect = true;
    bool m_enabled = false;
    std::unique_ptr<UInt8[]> m_mask;
    std::size_t m_maskCapacity = 0;
};
